// The identity a line presents in its calls.
#include "phonecore/line_identity.h"

#include "callmgr/flash_config.h"
#include "phonecore/line_core.h"
#include "phonecore/proxy_config.h"
#include "uri_text.h"

// Chooses the SIP identity text for a line's calls. A non-empty reg_identity wins unchanged;
// otherwise the text is built from stored settings and the bound address. User 100 named Ann at
// host pbx gives "Ann" <sip:100@pbx>, and without a user sip:pbx.
std::string tessivo_line_identity(const TessivoCore* lc, const tessivo_proxy_config* cfg) {
    namespace flash = callmgr::flash;
    if (cfg != nullptr && cfg->reg_identity != nullptr && cfg->reg_identity[0] != '\0')
        return cfg->reg_identity;
    const std::string user(flash::readText(flash::user, lc->chid, lc->proxy_index));
    const std::string name(flash::readText(flash::display_name, lc->chid, lc->proxy_index));
    const std::string address = phonecore::uriHost(lc->bound_voip_ipaddress);
    if (user.empty()) return "sip:" + address;
    if (name.empty()) return "sip:" + user + "@" + address;
    return "\"" + name + "\" <sip:" + user + "@" + address + ">";
}
