/*
 * Registers one factory function per template name; each factory creates the view, fills it from
 * its interface form and ties its text sizes to the application font.
 */
#include "controls/PlaylistTemplates.h"

#include "controls/RelativeFonts.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/TemplateImage.h"
#include "ui_MainCell.h"
#include "ui_MainRow.h"
#include "ui_SearchRow.h"

namespace quorvi {
namespace {

template <class Form, class View>
View* instantiate(QWidget* parent) {
    auto* view = new View(parent);
    Form().setupUi(view);
    // Has to come after setupUi: it takes the designed sizes from the fonts the form has just set.
    followApplicationFont(view);
    return view;
}

}  // namespace

void registerPlaylistTemplates(TableView& table) {
    initResources();
    table.registerCellTemplate(QStringLiteral("MainCell"),
                               instantiate<Ui::MainCell, TableCellView>);
    table.registerRowTemplate(QStringLiteral("MainRow"), instantiate<Ui::MainRow, TableRowView>);
    table.registerRowTemplate(QStringLiteral("SearchRow"),
                              instantiate<Ui::SearchRow, TableRowView>);
}

}  // namespace quorvi
