#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BatchStore;

// One item of a list saved into an output folder.
struct SavedItem
{
    std::string identity; // as the list gives it: a feed's guid, an Atom id, else the address
    std::string mediaUrl;
    std::string fileName; // inside the folder
    std::int64_t size = 0;
    std::int64_t savedAt = 0; // seconds since 1970, UTC
};

// A record with the folder its file was saved into.
struct SavedEntry
{
    std::string folder; // with its trailing delimiter
    SavedItem item;
};

// What was saved into which output folder, kept in the batch list's database beside its
// rows, so a list fetched again takes only what is new. A folder is written as the batch
// rows write it: absolute, with its trailing delimiter. Texts go in as bound values only;
// a store that is not open keeps nothing and knows nothing.
class SavedItems final
{
public:
    explicit SavedItems(BatchStore &store);

    // Records the item as saved into the folder, in place of any earlier record of it.
    bool Record(const std::string &folder, const SavedItem &item);
    // The item's record in that folder while its file still stands there.
    std::optional<SavedItem> SavedFile(const std::string &folder, const std::string &identity) const;
    bool IsSaved(const std::string &folder, const std::string &identity) const
    {
        return SavedFile(folder, identity).has_value();
    }
    bool Forget(const std::string &folder, const std::string &identity);
    // Every record whose file still stands, the last saved first.
    std::vector<SavedEntry> Files() const;

private:
    BatchStore &m_store;
    bool m_ready = false; // its table stands
};
