#pragma once

namespace quorvi {

// The volume's range and step: 0 silent, 1 the stream's own loudness, up to 2.
inline constexpr float kMinVolume = 0.0f;
inline constexpr float kMaxVolume = 2.0f;
inline constexpr double kVolumeStep = 0.1;

// The stored volume moved by the step (negative to lower it), computed in double precision and
// kept within the range.
float steppedVolume(float stored, double step);

}  // namespace quorvi
