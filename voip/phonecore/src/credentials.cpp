// A line's proxy accounts in the user-agent layer's credential list, each stored once.
#include "phonecore/credentials.h"

#include <cstring>
#include <string>

#include "callmgr/flash_config.h"
#include "sipua/sua.h"
#include "sipua/sua_auth.h"
#include "sipua/sua_services.h"

namespace flash = callmgr::flash;

namespace {

// Adds a line's proxy account to the user-agent layer's credential list unless an equal entry is
// there. The settings are read before the context lock is taken; the search and the addition then
// share one hold of it, so no other holder of the lock can add the same entry in between. Entries
// match only when user, id, password and realm all agree, so a changed password adds a further
// entry.
bool sameEntry(const sua_auth_info* entry, const std::string& user, const std::string& id,
               const std::string& password, const char* realm) {
    return user == entry->username && id == entry->userid && password == entry->passwd &&
           std::strcmp(realm, entry->realm) == 0;
}

}  // namespace

int tessivo_store_proxy_credentials(int chid, int proxy, const char* realm) {
    const std::string user(flash::readText(flash::user, chid, proxy));
    const std::string id(flash::readText(flash::auth_id, chid, proxy));
    const std::string password(flash::readText(flash::password, chid, proxy));
    // A null realm is compared and stored as an empty text, because strcmp needs a real string.
    const char* wanted = realm != nullptr ? realm : "";
    sua_lock_context();
    for (const sua_auth_info* entry = sua.credentials; entry != nullptr; entry = entry->next) {
        if (sameEntry(entry, user, id, password, wanted)) {
            sua_unlock_context();
            return 0;
        }
    }
    const int status =
        sua_add_authentication_info(user.c_str(), id.c_str(), password.c_str(), "", wanted);
    sua_unlock_context();
    return status;
}

int tessivo_credential_count(void) {
    int count = 0;
    sua_lock_context();
    for (const sua_auth_info* entry = sua.credentials; entry != nullptr; entry = entry->next)
        ++count;
    sua_unlock_context();
    return count;
}
