// Lists the tools of a conversation's tool server with the official MCP
// client and calls the named ones without arguments.
// Usage: node agent-tools-client.mjs <url> <token> [tool…]. Prints one JSON
// object: {"tools": [the listed tools], "calls": {name: result}}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, ...calls] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "vesk-agent-test", version: "1.0.0" });
try {
  await client.connect(transport);
  const seen = { tools: (await client.listTools()).tools, calls: {} };
  for (const name of calls) seen.calls[name] = await client.callTool({ name, arguments: {} });
  await transport.terminateSession();
  await client.close();
  console.log(JSON.stringify(seen));
} catch (error) {
  console.error(String(error?.stack ?? error));
  process.exit(1);
}
