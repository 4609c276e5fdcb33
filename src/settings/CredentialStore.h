#pragma once

#include <string>

namespace quorvi {

// Where the credentials live: one secret item per credential field, named by the field.
class CredentialStore {
public:
    enum class Status { found, notFound, failed };
    struct Lookup {
        Status status = Status::failed;
        std::string secret;
    };

    virtual ~CredentialStore() = default;
    virtual Lookup lookup(const std::string& item) = 0;
    virtual bool store(const std::string& item, const std::string& secret) = 0;
    // True also when there was nothing to remove.
    virtual bool remove(const std::string& item) = 0;
};

}  // namespace quorvi
