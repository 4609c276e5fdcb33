#pragma once

namespace quorvi {

// What LastfmAPI tells its owner.
class LastfmAPIDelegate {
public:
    virtual ~LastfmAPIDelegate() = default;
    // A Last.fm session has been stored.
    virtual void finishAuthorizeLastfm() = 0;
};

}  // namespace quorvi
