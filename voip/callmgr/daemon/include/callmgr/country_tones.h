// Country parameters beyond the voice library's own: for country indexes 13 and above the
// call manager loads its own tone tables (Russia, Spain, India, Guatemala, Brazil, New
// Zealand) into the library's custom tone set, and sets impedance and ring cadence where
// those countries need it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Selects the custom tone set and loads the tables of `country` (read from the global
// settings at `config_base`, the configuration copy + 740); other countries go to the
// library's own parameters. 0.
int qlx_country_para_update(const uint8_t* config_base);

#ifdef __cplusplus
}  // extern "C"
#endif
