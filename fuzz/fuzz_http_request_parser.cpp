// Feeds arbitrary bytes to the HTTP request parser in pieces whose sizes the
// input chooses, the way a connection does, and checks that it never breaks
// its own invariants.
#include "MCP/HTTPRequestParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the piece size and a small body limit, so the
    // limits are reached with short inputs too.
    const size_t piece = 1 + data[0] % 64;
    const qint64 limit = (data[0] & 0x80) ? 20971520 : 64;
    ++data;
    --size;

    vesk::HTTPRequestParser parser(limit);
    for (size_t offset = 0; offset < size; offset += piece) {
        if (parser.cursor() > 0 && parser.cursor() * 2 >= parser.buffer().size())
            parser.discardConsumed();
        const size_t take = std::min(piece, size - offset);
        parser.buffer().append(reinterpret_cast<const char *>(data + offset), qsizetype(take));
        for (;;) {
            vesk::HTTPRequestParser::Outcome outcome = parser.next();
            if (parser.cursor() > parser.buffer().size())
                std::abort();
            if (auto *request = std::get_if<vesk::HTTPRequest>(&outcome)) {
                if (request->method.isEmpty() || request->target.isEmpty() || request->body.size() > limit)
                    std::abort();
                (void)request->path();
                (void)request->keepAlive();
                continue;
            }
            if (std::holds_alternative<vesk::HTTPParseError>(outcome))
                return 0; // a refused request ends the connection
            (void)parser.takeContinuePending();
            break;
        }
    }
    return 0;
}
