#pragma once

namespace quorvi {

class TableView;

// Registers the playlist's templates from the interface files: the cell "MainCell"
// (resources/MainCell.ui) and the rows "MainRow" and "SearchRow".
void registerPlaylistTemplates(TableView& table);

}  // namespace quorvi
