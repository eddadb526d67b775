// The name each handler traces, by message-handler kind.
#pragma once

const char* sua_callback_name(int kind);
