// Datagrams as anyone on the network may send them, through every reader of
// the session layer: each either refuses the bytes or gives a message that
// is written back to the very same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/net_wire.h"

using namespace zk::platform::net;

namespace {

void same(const std::vector<uint8_t>& again, std::span<const uint8_t> bytes, const char* what) {
  if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) {
    std::fprintf(stderr, "a %s read and written again differs from the original\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto q = decode_query(bytes)) same(encode_query(*q), bytes, "query");
  if (auto a = decode_answer(bytes)) same(encode_answer(*a), bytes, "answer");
  if (auto m = decode_session(bytes)) {
    std::vector<uint8_t> again;
    switch (m->type) {
      case MsgType::Join: again = encode_join(m->join); break;
      case MsgType::Welcome: again = encode_welcome(m->welcome); break;
      case MsgType::Refused: again = encode_refused(m->reason); break;
      case MsgType::Snapshot: again = encode_snapshot(m->snapshot); break;
      case MsgType::Send: again = encode_send(m->send); break;
      default: again = encode_player(m->type, m->player); break;
    }
    same(again, bytes, "session message");
  }
  return 0;
}
