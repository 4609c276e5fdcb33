#pragma once

#include <vector>

#include "base/Json.h"

namespace quorvi {

// One VK audio item exactly as received: a JSON object with all its members. Two items are the
// same track when they are equal member for member. The members read are "id", "owner_id",
// "artist", "title", "duration" (seconds) and "url"; read them with stringMember and
// integerMember, which take a member of the wrong type as absent.
using TrackItem = Json;

// The "response" → "items" list of an "audio.get" or "audio.search" answer; empty when the answer
// has no such list. Elements that are not objects are not tracks and are left out.
std::vector<TrackItem> trackItems(Json body);

}  // namespace quorvi
