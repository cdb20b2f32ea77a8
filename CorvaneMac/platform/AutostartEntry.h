#pragma once

// Whether this application starts when the user signs in: one entry of the desktop's autostart list.
// Calls are quick file operations made on the main thread.
class AutostartEntry {
public:
    // The entry's state as the settings show it. No desktop here asks the user to approve an
    // entry, so there is no state of waiting for approval.
    enum class Status { notRegistered, enabled, notFound, unavailable };

    virtual ~AutostartEntry() = default;

    virtual Status status() const = 0;
    // Each gives whether the change took; a failed one leaves the entry as it was.
    virtual bool registerEntry() = 0;
    // An entry that is already gone counts as removed.
    virtual bool unregisterEntry() = 0;
};
