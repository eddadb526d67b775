// Test support: one call of the user-agent layer with one dialog, linked into the layer's
// call list without starting the layer, so that lookups by dialog id find its URIs.
#pragma once

#include <gtest/gtest.h>

#include "sipcore/dialog.h"
#include "sipcore/name_addr.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"

namespace linetest {

class SuaDialog {
  public:
    SuaDialog(int did, const char* local, const char* remote) {
        dialog_.id = did;
        dialog_.dialog = &record_;
        record_.local_uri = parse(local);
        record_.remote_uri = parse(remote);
        call_.id = did;
        call_.dialogs = &dialog_;
        call_.next = sua.calls;
        sua.calls = &call_;
    }
    ~SuaDialog() {
        sua.calls = call_.next;
        sipc_name_addr_destroy(record_.local_uri);
        sipc_name_addr_destroy(record_.remote_uri);
    }
    SuaDialog(const SuaDialog&) = delete;
    SuaDialog& operator=(const SuaDialog&) = delete;

  private:
    static sipc_name_addr* parse(const char* text) {
        sipc_name_addr* record = nullptr;
        EXPECT_EQ(sipc_name_addr_create(&record), 0);
        EXPECT_EQ(sipc_name_addr_parse_text(record, text), 0) << text;
        return record;
    }

    sipc_dialog_record record_{};
    sua_dialog_rec dialog_{};
    sua_call_rec call_{};
};

}  // namespace linetest
