#pragma once

namespace quorvi {

// Teaches the toolkit's accessibility layer (AT-SPI on Linux, what screen readers read) our drawn
// controls: the playlist as a list of every row, the drawn sliders with their values in the units
// a listener knows, the toggles with their state, the one-line texts as labels. Call once, before
// the first window shows.
void installAccessibility();

}  // namespace quorvi
