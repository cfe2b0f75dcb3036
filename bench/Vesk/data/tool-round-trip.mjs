// Median round trips through the official MCP client over one session:
// `ping`, a call of the named tool, and the same call as a bare HTTP POST
// that reads the reply's bytes without decoding them (the client's own
// parsing and checking is the difference). Usage: node tool-round-trip.mjs
// <url> <token> <tool> <count> [<arguments as JSON>]. Prints
// {"ping": ms, "tool": ms, "raw": ms}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, tool, count, argumentsText] = process.argv.slice(2);
const args = JSON.parse(argumentsText ?? "{}");
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "vesk-bench", version: "1.0.0" });
await client.connect(transport);

// The three are taken in turn, call after call, so that a change in the
// machine's load meets all three alike rather than one of them.
async function timed(call) {
  const start = process.hrtime.bigint();
  await call();
  return Number(process.hrtime.bigint() - start) / 1e6;
}
function median(times) {
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

let id = 1000;
async function rawCall() {
  const reply = await fetch(url, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
      "Mcp-Session-Id": transport.sessionId,
      "mcp-protocol-version": transport.protocolVersion,
    },
    body: JSON.stringify({ jsonrpc: "2.0", id: id++, method: "tools/call", params: { name: tool, arguments: args } }),
  });
  if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
  await reply.arrayBuffer();
}

const pings = [];
const results = [];
const raws = [];
for (let i = 0; i < Number(count); i++) {
  pings.push(await timed(() => client.ping()));
  results.push(await timed(() => client.callTool({ name: tool, arguments: args })));
  raws.push(await timed(rawCall));
}
const ping = median(pings);
const result = median(results);
const raw = median(raws);
await client.close();
console.log(JSON.stringify({ ping, tool: result, raw }));
