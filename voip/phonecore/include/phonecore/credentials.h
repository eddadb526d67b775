// The credentials of a line's proxy blocks in the user-agent layer's list: the block's
// `user` as the user name the layer matches against a request's From user, its `auth_id`
// as the user id written in the answer, and its password.
#pragma once

// Stores the account of proxy block `proxy` of line `chid` for `realm` (null or empty:
// any realm), unless the same entry is already in the list. Takes the layer lock. 0 when
// stored or already there, else the layer's status.
int tessivo_store_proxy_credentials(int chid, int proxy, const char* realm);

// The number of entries in the layer's credential list (under the layer lock).
int tessivo_credential_count(void);
