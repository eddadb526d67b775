// The dialogs by Call-ID.
#include "sua_dialog_index.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sipcore/dialog.h"
#include "sipua/sua_records.h"

namespace {

// Lets a Call-ID text be looked up without making a string of it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        // A string and a string_view of the same text hash alike by the standard, so a lookup by
        // view reaches the bucket of the stored string.
        return std::hash<std::string_view>{}(text);
    }
};

struct Index {
    std::unordered_map<std::string, std::vector<sua_dialog_rec*>, TextHash, std::equal_to<>>
        byCallId;
    std::unordered_map<const sua_dialog_rec*, std::string> keyOf;
    bool unsure = false;  // a dialog could not be noted: every reader walks from then on
};

Index& index() {
    static Index i;
    return i;
}

}  // namespace

void sua_dialog_index_add(sua_dialog_rec* dialog) {
    Index& x = index();
    if (x.unsure || dialog == nullptr || dialog->dialog == nullptr ||
        dialog->dialog->call_id == nullptr)
        return;
    // Forgetting the old entry first lets a record whose protocol dialog was replaced move to its
    // new Call-ID, and keeps a repeated add from noting it twice.
    sua_dialog_index_remove(dialog);
    try {
        std::string key = dialog->dialog->call_id;
        x.byCallId[key].push_back(dialog);
        x.keyOf.emplace(dialog, std::move(key));
    } catch (const std::exception&) {
        // A failure may come between the two insertions and leave the maps at odds, so both are
        // emptied and the index stays unused until the reset.
        x.unsure = true;
        x.byCallId.clear();
        x.keyOf.clear();
    }
}

void sua_dialog_index_remove(const sua_dialog_rec* dialog) {
    Index& x = index();
    // The key comes from the index's own copy, so removal works even after the protocol dialog is
    // gone or has another Call-ID.
    const auto key = x.keyOf.find(dialog);
    if (key == x.keyOf.end()) return;
    const auto entry = x.byCallId.find(key->second);
    if (entry != x.byCallId.end()) {
        std::vector<sua_dialog_rec*>& dialogs = entry->second;
        dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
        if (dialogs.empty()) x.byCallId.erase(entry);
    }
    x.keyOf.erase(key);
}

// The call_id must not be null. The vector handed out belongs to the index, so a caller must not
// keep it across an add, remove or reset.
bool sua_dialog_index_find(const char* call_id, const std::vector<sua_dialog_rec*>** dialogs) {
    const Index& x = index();
    *dialogs = nullptr;
    if (x.unsure) return false;
    const auto entry = x.byCallId.find(std::string_view(call_id));
    if (entry != x.byCallId.end()) *dialogs = &entry->second;
    return true;
}

void sua_dialog_index_reset() {
    Index& x = index();
    x.byCallId.clear();
    x.keyOf.clear();
    x.unsure = false;
}
