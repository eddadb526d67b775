// Status codes of the SIP layers and their texts.
#pragma once

enum : int {
    SIPC_SUCCESS = 0,
    SIPC_UNDEFINED_ERROR = -1,
    SIPC_BADPARAMETER = -2,
    SIPC_WRONG_STATE = -3,
    SIPC_NOMEM = -4,
    SIPC_SYNTAXERROR = -5,
    SIPC_NOTFOUND = -6,
    SIPC_API_NOT_INITIALIZED = -7,
    SIPC_NO_NETWORK = -10,
    SIPC_PORT_BUSY = -11,
    SIPC_UNKNOWN_HOST = -12,
    SIPC_DISK_FULL = -30,
    SIPC_NO_RIGHTS = -31,
    SIPC_FILE_NOT_FOUND = -32,
    SIPC_TIMEOUT = -50,
    SIPC_TOO_MUCH_CALL = -51,
    SIPC_WRONG_FORMAT = -52,
    SIPC_NOCOMMONCODEC = -53,
};

// The text of a status code ("success" for 0 and every positive code).
const char* sipc_status_text(int code);
