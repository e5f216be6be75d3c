#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "message_stream.h"

// Decoding of the request messages that arrive whole: SQL batch, RPC, transaction manager.
namespace qsrv::tds {

// ALL_HEADERS (7.2+). Tolerates its absence, which some clients allow themselves.
void skipAllHeaders(MessageStream& in, uint32_t version);

std::string parseSqlBatch(std::string payload, uint32_t version);

// One message may hold several RPCs separated by batch flags.
std::vector<RpcRequest> parseRpc(std::string payload, uint32_t version);

TransactionManagerRequest parseTransactionRequest(std::string payload, uint32_t version);

}  // namespace qsrv::tds
