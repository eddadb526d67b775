// SDP getters: the SDP a message carries, or the SDP the phone itself last sent in a
// call, parsed into a new record the caller releases with sdp_message_destroy. Called
// with the layer lock held.
#pragma once

struct sdp_message_record;
struct sipc_message_record;
struct sipc_transaction_record;

sdp_message_record* sua_sdp_of_message(const sipc_message_record* message);
sdp_message_record* sua_local_sdp_of_transaction(const sipc_transaction_record* transaction);
sdp_message_record* sua_local_sdp_by_tid(int tid);
sdp_message_record* sua_local_sdp_by_did(int did);
