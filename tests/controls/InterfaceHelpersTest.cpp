/*
 * Tests the helpers that tie an interface together: finding views and menu items by tag,
 * connecting controls to a controller's slots by name, drawing template images in a tint, placing
 * the volume popover and keeping a view as large as its container. Widgets are built in the test,
 * mostly as children of a root on the stack that deletes them with itself. Where a helper answers
 * a failed lookup with null or an empty image, the test also captures the log and checks the
 * message. The wiring test needs a QObject class of its own, whose meta-object code is included at
 * the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Pixels.h"
#include "TestSupport.h"
#include "controls/ActionWiring.h"
#include "controls/Sliders.h"
#include "controls/Tags.h"
#include "controls/TemplateImage.h"
#include "controls/ViewFitting.h"
#include "controls/VolumePopover.h"

namespace quorvi {
namespace {

// Any numbers do: these tests are of the lookup itself, not of the interface files' tags.
constexpr int kInner = 4;
constexpr int kOuter = 2;
// Given to no view or item, so that looking it up must fail.
constexpr int kUnused = 9;

TEST(Tags, FindTheNearestTaggedViewDepthFirstAndTheTaggedMenuItem) {
    QWidget root;
    auto* first = new QWidget(&root);
    auto* nested = new QWidget(first);
    // Carries the same tag as nested and lies closer to the root, but comes after first among the
    // children. A search level by level would find this one instead.
    auto* second = new QWidget(&root);
    setTag(nested, kInner);
    setTag(second, kInner);
    setTag(first, kOuter);

    EXPECT_EQ(viewWithTag(&root, kInner), nested);  // depth first: inside the first child
    EXPECT_EQ(viewWithTag(&root, kOuter), first);
    EXPECT_EQ(viewWithTag(first, kOuter), first);  // the root itself counts
    EXPECT_EQ(viewWithTag(&root, kUnused), nullptr);
    // A null root is allowed and finds nothing.
    EXPECT_EQ(viewWithTag(nullptr, kOuter), nullptr);
    // Zero is what a view without a tag answers.
    EXPECT_EQ(tagOf(&root), 0);

    QMenu menu;
    QAction* play = menu.addAction(QStringLiteral("Play"));
    menu.addAction(QStringLiteral("Untagged"));
    setTag(play, kOuter);
    EXPECT_EQ(itemWithTag(&menu, kOuter), play);
    EXPECT_EQ(itemWithTag(&menu, kUnused), nullptr);
}

TEST(Tags, AreLookedUpAtEachUse) {
    QWidget root;
    auto* a = new QWidget(&root);
    setTag(a, kOuter);
    EXPECT_EQ(viewWithTag(&root, kOuter), a);
    // Deleting a widget also removes it from its parent. A lookup that remembered its earlier
    // answer would now return a dangling pointer.
    delete a;  // the view is rebuilt
    auto* b = new QWidget(&root);
    setTag(b, kOuter);
    EXPECT_EQ(viewWithTag(&root, kOuter), b);
}

TEST(Tags, TypedLookupsAnswerNullAndLogWhenTheViewIsMissingOrOfAnotherKind) {
    QWidget root;
    // The messages below name the root and the menu by their object names, so both need one.
    root.setObjectName(QStringLiteral("Controls"));
    auto* button = new QPushButton(&root);
    setTag(button, kOuter);
    QMenu menu;
    menu.setObjectName(QStringLiteral("aMenu"));
    QAction* play = menu.addAction(QStringLiteral("Play"));
    setTag(play, kOuter);

    test::LogLines logged;
    EXPECT_EQ(taggedView<QPushButton>(&root, kOuter), button);
    // A base class of the widget's own class is accepted too.
    EXPECT_EQ(taggedView<QAbstractButton>(&root, kOuter), button);
    EXPECT_EQ(taggedItem(&menu, kOuter), play);
    EXPECT_TRUE(logged.lines().empty()) << logged.joined();

    // The tag exists here but on a QPushButton. The message is the same as for a missing tag and
    // names the type that was asked for.
    EXPECT_EQ(taggedView<QLineEdit>(&root, kOuter), nullptr);
    EXPECT_EQ(taggedView<QPushButton>(&root, kUnused), nullptr);
    EXPECT_EQ(taggedItem(&menu, kUnused), nullptr);
    EXPECT_EQ(logged.lines(),
              (std::vector<std::string>{
                  "No QLineEdit tagged " + std::to_string(kOuter) + " in Controls",
                  "No QPushButton tagged " + std::to_string(kUnused) + " in Controls",
                  "No item tagged " + std::to_string(kUnused) + " in aMenu"}));
}

// The actions have to be slots because connectActions() is given their names as strings, in a
// property, and needs the meta-object to find them. Each slot records its own name with the
// sender, so one list shows the order of calls and that the control passed itself.
class Controller : public QObject {
    Q_OBJECT
public slots:
    void play(QObject* sender) { calls.push_back({"play", sender}); }
    void volume(QObject* sender) { calls.push_back({"volume", sender}); }
    void search(QObject* sender) { calls.push_back({"search", sender}); }

public:
    std::vector<std::pair<std::string, QObject*>> calls;
};

TEST(ActionWiring, ConnectsEachNamedControlToTheControllersActionWithItself) {
    QWidget root;
    auto* button = new QPushButton(&root);
    button->setProperty(kActionProperty, "play");
    auto* item = new QAction(&root);
    item->setProperty(kActionProperty, "play");
    auto* slider = new Volume(&root);
    // Gives the slider a known size, so that the click at (50, 8) lands inside it.
    slider->resize(100, 17);
    slider->setProperty(kActionProperty, "volume");
    auto* field = new QLineEdit(&root);
    field->setProperty(kActionProperty, "search");
    auto* stray = new QPushButton(&root);
    stray->setProperty(kActionProperty, "fly");
    new QPushButton(&root);           // sends nothing
    auto* mute = new QWidget(&root);  // names an action but has no signal to send it with
    mute->setProperty(kActionProperty, "play");

    Controller controller;
    test::LogLines logged;
    // Counts the connected controls: button, item, slider and field. The stray button names an
    // action the controller lacks and the plain widget has no signal, so those two are logged
    // instead.
    EXPECT_EQ(connectActions(&root, &controller), 4);
    EXPECT_EQ(logged.count("No action fly"), 1);
    EXPECT_EQ(logged.count("No way to send action play from a QWidget"), 1);

    button->click();
    item->trigger();
    // This single click accounts for both "volume" entries expected below.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(50, 8));
    // Setting a text sends nothing by itself. Return sends the first "search" and clearing the
    // field the second, which makes the two expected entries.
    field->setText(QStringLiteral("query"));
    QTest::keyClick(field, Qt::Key_Return);
    field->clear();  // a cleared search field sends its action too
    // Adds no call, as the button was left unconnected.
    stray->click();

    using Call = std::pair<std::string, QObject*>;
    EXPECT_EQ(controller.calls, (std::vector<Call>{{"play", button},
                                                   {"play", item},
                                                   {"volume", slider},
                                                   {"volume", slider},
                                                   {"search", field},
                                                   {"search", field}}));
}

TEST(TemplateImages, EveryTemplateRendersInItsTint) {
    for (const char* name : {"playTemplate", "pauseTemplate", "vkTemplate", "lastfmLogoTemplate",
                             "checkTemplate", "plusTemplate", "removeTemplate", "buyTemplate"}) {
        const QImage image =
            templatePixmap(QString::fromLatin1(name), {24, 24}, QColor(10, 200, 30)).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        int inked = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels on the edge of a shape are partly transparent and may have their colour
                // rounded, so just the opaque ones are compared.
                if (c.alpha() == 255) {
                    ++inked;
                    EXPECT_EQ(c, QColor(10, 200, 30)) << name;
                }
            }
        }
        // Without this a fully transparent image would pass, as no pixel would have been compared.
        EXPECT_GT(inked, 10) << name;
    }
    test::LogLines logged;
    EXPECT_TRUE(templatePixmap(QStringLiteral("noSuchTemplate"), {24, 24}, Qt::black).isNull());
    EXPECT_EQ(logged.count("No template image noSuchTemplate"), 1);
}

// An icon is drawn when shown, at the size and pixel ratio it is shown at, in its tint; a disabled
// one looks different, as the style makes it.
TEST(TemplateImages, AnIconIsDrawnAtTheSizeAndRatioItIsShownAt) {
    const QIcon icon = templateIcon(QStringLiteral("playTemplate"), {18, 18}, QColor(10, 200, 30));
    ASSERT_FALSE(icon.isNull());
    // The requested size and its double, for pixel ratios 1 and 2.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{18, 18}, {36, 36}}));
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap shown = icon.pixmap(QSize(18, 18), ratio);
        // A pixmap's size is in device pixels: 18 x 18 at ratio 2 is 36 x 36. An image drawn at 18
        // and merely labelled with the ratio would fail here.
        EXPECT_EQ(shown.size(), QSize(18, 18) * ratio) << ratio;
        EXPECT_EQ(shown.devicePixelRatio(), ratio);
        const QImage image = shown.toImage();
        // One pixel in the exact tint is enough, and both loops stop at the first.
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                inked = image.pixelColor(x, y) == QColor(10, 200, 30);
            }
        }
        EXPECT_TRUE(inked) << ratio;
    }
    EXPECT_NE(icon.pixmap(QSize(18, 18), 1.0, QIcon::Disabled).toImage(),
              icon.pixmap(QSize(18, 18), 1.0).toImage());

    test::LogLines logged;
    EXPECT_TRUE(templateIcon(QStringLiteral("noSuchTemplate"), {18, 18}, Qt::black).isNull());
    EXPECT_EQ(logged.count("No template image noSuchTemplate"), 1);
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct PlacementCase {
    const char* name;
    QRect anchor;
    QPoint expected;
};

// GoogleTest finds this overload by the type's namespace and uses it to show the parameter by name
// instead of as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class PopoverPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacement, SitsOffTheAnchorsRightEdgeAndStaysOnScreen) {
    const PlacementCase& c = GetParam();
    const QRect screen(0, 0, 1280, 800);
    EXPECT_EQ(VolumePopover::placement(c.anchor, {120, 30}, screen), c.expected);
}

// The popover is 120 x 30 and keeps 4 points from the anchor. Right: x = 400 + 20 + 4 = 424, and y
// = 310 - 15 = 295 centres it on the anchor. Flipped: 1224 + 120 would pass 1280, so x = 1200 - 4
// - 120 = 1076. Top: 5 - 15 = -10 becomes 0. Bottom: 795 - 15 = 780 becomes 800 - 30 = 770.
INSTANTIATE_TEST_SUITE_P(
    Anchors, PopoverPlacement,
    ::testing::Values(PlacementCase{"Right", {400, 300, 20, 20}, {424, 295}},
                      PlacementCase{"FlipsLeftAtTheScreenEdge", {1200, 300, 20, 20}, {1076, 295}},
                      PlacementCase{"StaysBelowTheTop", {400, 0, 20, 10}, {424, 0}},
                      PlacementCase{"StaysAboveTheBottom", {400, 790, 20, 10}, {424, 770}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumePopover, OpensBesideItsButtonAndSaysSo) {
    QWidget window;
    window.setGeometry(200, 200, 300, 200);
    auto* button = new QPushButton(&window);
    button->setGeometry(10, 10, 20, 20);
    window.show();
    // Declared after its parent, so it is destroyed first and the window does not try to delete an
    // object on the stack.
    VolumePopover popover(&window);
    popover.resize(120, 30);
    EXPECT_FALSE(popover.isShown());
    popover.showRelativeTo(button);
    EXPECT_TRUE(popover.isShown());
    // The button is 20 wide, so its local x = 20 is its right edge, and the popover starts 4
    // points beyond that.
    EXPECT_EQ(popover.pos().x(), button->mapToGlobal(QPoint(20, 0)).x() + 4);
    popover.hide();
    EXPECT_FALSE(popover.isShown());
}

TEST(ViewFitting, AViewFollowsItsContainersSizeUntilTakenOut) {
    QWidget container;
    container.resize(200, 40);
    container.show();  // a hidden widget's resize is only delivered when it is shown
    QWidget view;
    fitIntoContainer(&container, &view);
    EXPECT_EQ(view.parentWidget(), &container);
    EXPECT_EQ(view.geometry(), QRect(0, 0, 200, 40));
    container.resize(300, 50);
    EXPECT_EQ(view.geometry(), QRect(0, 0, 300, 50));

    fitIntoContainer(&container, &view);  // fitting again keeps one follower
    // The one child is the helper object that makes the view follow; a second fitting must not add
    // another.
    EXPECT_EQ(view.children().size(), 1);

    removeFromContainer(&view);
    EXPECT_TRUE(view.isHidden());
    container.resize(100, 20);
    // Once taken out, the view keeps its last fitted size although the container has shrunk.
    EXPECT_EQ(view.geometry(), QRect(0, 0, 300, 50));
    // A widget deletes its children when destroyed, so a view on the stack should not stay
    // parented to the container.
    view.setParent(nullptr);
}

}  // namespace
}  // namespace quorvi

#include "InterfaceHelpersTest.moc"
