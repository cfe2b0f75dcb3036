// Lists the tools of a conversation's tool server with the official MCP
// client and makes the given calls one after another.
// Usage: node agent-tool-calls.mjs <url> <token> '<[{"name":…,"arguments":{…}},…]>'.
// Prints one JSON object: {"tools": [the listed tools], "calls": [results]}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, callsText] = process.argv.slice(2);
const calls = JSON.parse(callsText ?? "[]");
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "vesk-agent-test", version: "1.0.0" });
try {
  await client.connect(transport);
  const seen = { tools: (await client.listTools()).tools, calls: [] };
  for (const call of calls) {
    // A run may wait for the user as long as the test takes.
    seen.calls.push(await client.callTool(call, undefined, { timeout: 600000, resetTimeoutOnProgress: true }));
  }
  await transport.terminateSession();
  await client.close();
  console.log(JSON.stringify(seen));
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exit(1);
}
