#pragma once

#include <QColor>

// Every colour and metric the drawn controls use, in one place. Components are 8-bit sRGB.
namespace quorvi::palette {

// Shared accents.
inline const QColor kAccentBlue{48, 98, 144};
// The keyboard focus's ring on the drawn controls: seen on the dark strip and on the light rows.
inline const QColor kFocusMark{92, 160, 220};
inline const QColor kPressedBlue{36, 72, 105};

// Sliders.
inline const QColor kTrackGrey{50, 50, 50};
inline const QColor kFillGrey{20, 20, 20};

// Transport and toggle buttons.
inline const QColor kIdleGrey{150, 150, 150};
inline const QColor kOffGrey{60, 60, 60};
inline const QColor kOffPressedGrey{50, 50, 50};
inline const QColor kWhite{255, 255, 255};
// The time button's text: a 50 % grey, whatever colour the interface file gives it.
inline const QColor kTimeGrey{128, 128, 128};

// Panel and row buttons.
// The glyph greys are the toggles' off greys: the search button is drawn as a toggle.
inline const QColor kGlyphGrey = kOffGrey;
inline const QColor kGlyphPressedGrey = kOffPressedGrey;
inline const QColor kRowBackdrop{31, 31, 31};
inline const QColor kAddGreen{119, 185, 126};
inline const QColor kAddGreenPressed{109, 175, 116};
inline const QColor kRemoveRed{210, 74, 67};
inline const QColor kRemoveRedPressed{200, 64, 57};
inline const QColor kBuyBlue{42, 125, 206};
inline const QColor kBuyBluePressed{32, 145, 196};
// Text on a row button's coloured fill, and the duration text of the more button.
inline const QColor kRowButtonText{255, 255, 255};
inline const QColor kDurationText{140, 140, 140};
inline const QColor kDurationTextHovered{200, 200, 200};

// Window, views and table rows.
inline const QColor kTableBackground{19, 19, 19};
inline const QColor kWindowBackdrop{31, 31, 31};
inline const QColor kSearchBackdrop{25, 25, 25};
inline const QColor kRowBackground{45, 45, 45};
inline const QColor kOverlay{200, 200, 200, 204};  // alpha 0.8

// The volume popover: a light panel, so the slider's dark fill and knob stand out.
inline const QColor kPopoverBackground{232, 232, 232};

// Text fields.
inline const QColor kTitleText{215, 215, 215};
inline const QColor kArtistText{130, 130, 130};

// Metrics, in device-independent pixels.
inline constexpr double kCornerRadius = 10.0;  // window body and overlay
inline constexpr double kSliderLineY = 8.5;    // both sliders draw their track at this height
inline constexpr double kSliderLineWidth = 2.0;
inline constexpr int kSliderHeight = 17;
inline constexpr int kSliderKnobSize = 13;  // the knob rectangle; the knob is inset by 2
inline constexpr int kRowHeight = 50;
inline constexpr int kRowSpacing = 1;            // the table background shows between rows
inline constexpr double kSelectionWidth = 53.0;  // the blue block at a selected cell's origin
inline constexpr double kSelectionHeight = 50.0;
inline constexpr double kSlideDistance =
    150.0;  // how far a row's cell slides to uncover its buttons
inline constexpr int kSlideMilliseconds = 200;
inline constexpr int kSearchPanelHeight = 30;

}  // namespace quorvi::palette
