// Every text the listener reads fits its widget: at the scale factor this run is given
// (QT_SCALE_FACTOR; ctest runs the binary once per factor) and with the desktop font at its
// default size and two points larger. Fonts are the tests' pinned ones: DejaVu Sans, as Qt's
// default "Sans Serif" resolves with only fonts-dejavu-core installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <ostream>

#include "Pixels.h"
#include "PreferencesFixture.h"
#include "app/MainWindow.h"
#include "controls/Palette.h"
#include "controls/RelativeFonts.h"
#include "controls/Sliders.h"
#include "controls/StatusLineView.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "controls/ViewFitting.h"
#include "controls/VolumePopover.h"

namespace quorvi::test {
namespace {

// The widest texts the time display and a row's duration show for tracks under an hour.
const QString kWidestRemaining = QStringLiteral("-59:59");
const QString kWidestDuration = QStringLiteral("59:59");

struct FontCase {
    const char* name;
    double extraPoints;  // over the desktop's default font
};

void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.name;
}

const FontCase kFontCases[] = {{"DefaultFont", 0}, {"FontTwoPointsLarger", 2}};

// What a look over a window found: every text widget checked, and those whose text does not fit.
struct Fit {
    QStringList checked;
    QStringList misfits;
};

QString nameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

QString textOf(const QWidget* widget) {
    if (const auto* field = qobject_cast<const TextField*>(widget)) {
        return field->stringValue();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    }
    return {};
}

// A line's height fits the widget's height everywhere. Across, a text must fit unless it is cut
// short on purpose: the track's title and artist and the search field's placeholder end in an
// ellipsis, and a label that wraps must have the height its lines take at its width.
void checkWidget(const QWidget* widget, Fit& fit) {
    const QString text = textOf(widget);
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(widget->font());
    const QString name = nameOf(widget);
    fit.checked << name;
    auto misfit = [&](const QString& how, int needed, int has) {
        fit.misfits << QStringLiteral("%1 \"%2\" (%3 pt): %4 needs %5 px, has %6")
                           .arg(name, text)
                           .arg(widget->font().pointSizeF())
                           .arg(how)
                           .arg(needed)
                           .arg(has);
    };
    if (metrics.height() > widget->height()) {
        misfit(QStringLiteral("line height"), metrics.height(), widget->height());
    }
    if (qobject_cast<const TextField*>(widget) || qobject_cast<const QLineEdit*>(widget)) {
        return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height()) {
            misfit(QStringLiteral("wrapped height"), needed, label->height());
        }
        return;
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
        // Its box and the gap beside it come first.
        if (box->sizeHint().width() > box->width()) {
            misfit(QStringLiteral("width with its box"), box->sizeHint().width(), box->width());
        }
        return;
    }
    const int advance = metrics.horizontalAdvance(text);
    if (advance > widget->contentsRect().width()) {
        misfit(QStringLiteral("width"), advance, widget->contentsRect().width());
    }
}

Fit checkTexts(const QWidget* root) {
    Fit fit;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(root)) {
            checkWidget(widget, fit);
        }
    }
    return fit;
}

class TextFit : public PreferencesFixture, public ::testing::WithParamInterface<FontCase> {
protected:
    TextFit() : _defaultFont(QApplication::font()) {}
    ~TextFit() override { QApplication::setFont(_defaultFont); }

    // The desktop's font grows as a desktop setting changes it: under views already made.
    void useDesktopFont() {
        QFont font = _defaultFont;
        font.setPointSizeF(font.pointSizeF() + GetParam().extraPoints);
        QApplication::setFont(font);
        settle();
    }

    // Every text widget named was checked, and every checked one fits.
    static void expectFits(const Fit& fit, std::initializer_list<const char*> mustCheck) {
        for (const char* name : mustCheck) {
            EXPECT_TRUE(fit.checked.contains(QString::fromLatin1(name)))
                << name << " was not checked; checked: " << fit.checked.join(", ").toStdString();
        }
        EXPECT_TRUE(fit.misfits.isEmpty()) << fit.misfits.join("\n").toStdString();
    }

private:
    QFont _defaultFont;
};

TEST_P(TextFit, TheWindowsTitleAndTimeRowAndStatusLine) {
    MainWindow window;
    const MainWindowOutlets& o = window.outlets();
    window.show();
    useDesktopFont();
    ASSERT_TRUE(fontResolved(window));
    taggedView<TextField>(o.Controls1, Tag::TrackInfo::title)
        ->setStringValue(QStringLiteral("Just Past Thirty"));
    taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)
        ->setStringValue(QStringLiteral("The Quiet Hours"));
    taggedView<SwitchRuntimeButton>(o.BottomControls1, Tag::TimeRow::timeButton)
        ->setText(kWidestRemaining);
    o.statusLine->setMessage(QStringLiteral("No connection to VK"), QStringLiteral("Retry"));
    o.statusLine->show();
    settle();
    expectFits(checkTexts(&window), {"titleField", "artistField", "timeButton", "searchField",
                                     "statusAction", "statusDismiss"});

    // The strip shows the status in the artist's place.
    o.statusField->setStringValue(QStringLiteral("Reconnecting…"));
    o.statusField->show();
    taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)->hide();
    settle();
    expectFits(checkTexts(&window), {"statusField"});
}

TEST_P(TextFit, TheSignInGate) {
    MainWindow window;
    const MainWindowOutlets& o = window.outlets();
    fitIntoContainer(o.contentView, o.lockView);
    window.show();
    useDesktopFont();
    o.lockNotice->setText(QStringLiteral("Signing in needs a web browser, and none was found."));
    o.lockNotice->show();
    settle();
    expectFits(checkTexts(&window),
               {"lockMessage", "loginButton", "lockNotice", "signupButton", "supportButton"});
}

TEST_P(TextFit, PlaylistRowsAndSearchRows) {
    MainWindow window;
    window.show();
    useDesktopFont();
    TableView& table = *window.outlets().tableview;
    for (const char* identifier : {"MainRow", "SearchRow"}) {
        SCOPED_TRACE(identifier);
        TableRowView* row = table.makeRowView(QString::fromLatin1(identifier));
        TableCellView* cell = table.makeCellView(QStringLiteral("MainCell"));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(cell, nullptr);
        row->setCellView(cell);
        row->setGeometry(0, 0, window.width(), palette::kRowHeight);
        row->show();
        taggedView<TextField>(cell, Tag::Cell::title)
            ->setStringValue(QStringLiteral("Just Past Thirty"));
        taggedView<TextField>(cell, Tag::Cell::artist)
            ->setStringValue(QStringLiteral("The Quiet Hours"));
        taggedView<QAbstractButton>(cell, Tag::Cell::duration)->setText(kWidestDuration);
        settle();
        expectFits(checkTexts(row), {"rowTitle", "rowArtist", "rowDuration"});
    }
}

TEST_P(TextFit, TheVolumePopoverHasNoTextAndKeepsItsSlider) {
    MainWindow window;
    window.show();
    useDesktopFont();
    VolumePopover* popover = window.outlets().popoverVolume;
    popover->show();
    settle();
    EXPECT_TRUE(checkTexts(popover).checked.isEmpty());
    EXPECT_GE(window.outlets().volume->height(), palette::kSliderHeight);
    popover->hide();
}

TEST_P(TextFit, EveryPreferencesPane) {
    useDesktopFont();
    openPreferences();
    for (int tag : {1, 2, 3}) {
        SCOPED_TRACE(tag);
        clickPane(tag);
        finishResize();
        ASSERT_NE(prefs->currentPane(), nullptr);
        expectFits(checkTexts(prefs->window()), {"QToolButton"});
    }
    clickPane(1);
    finishResize();
    expectFits(checkTexts(prefs->currentPane()),
               {"showMenubarIconGeneralBtn", "showDockIconArtworkGeneralBtn",
                "searchArtworkGeneralBtn", "showNotaficationGeneralBtn"});
    clickPane(3);
    finishResize();
    expectFits(checkTexts(prefs->currentPane()),
               {"authorizeLastfmBtn", "nowPlayingLastfmBtn", "scrobbleTracksLastfmBtn"});
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFit, ::testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule that keeps the interface files' sizes in step with the desktop font.
TEST(RelativeFontSize, KeepsItsRatioToTheDesktopFont) {
    struct Case {
        double designed, desktop, expected;
    } const cases[] = {
        {10, kReferencePointSize, 10},  // at the default every size holds
        {8, kReferencePointSize, 8},
        {9, 11, 11},  // the body size follows the desktop's exactly
        {10, 11, 10 * 11 / 9.0},
        {8, 18, 16},  // twice the default, twice the size
        {9, 7, 7},    // a smaller desktop font shrinks the texts too
        {9, -1, 9},   // a desktop font given in pixels leaves the design as it is
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(relativePointSize(c.designed, c.desktop), c.expected)
            << c.designed << " pt at a desktop font of " << c.desktop << " pt";
    }
}

TEST(RelativeFontSize, FramesGrowOnlyForWhatWouldNotFit) {
    EXPECT_EQ(lengthToHold(44, 42), 44);
    EXPECT_EQ(lengthToHold(44, 44), 44);
    EXPECT_EQ(lengthToHold(44, 51), 51);
}

}  // namespace
}  // namespace quorvi::test
