// Drives the server with the official MCP TypeScript SDK client over the
// Streamable HTTP transport. Usage: node mcp-client.mjs <url> <token>.
// Prints one JSON object with what it saw; exits non-zero on any failure.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token] = process.argv.slice(2);
const seen = {};
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "sdk-test-client", version: "1.0.0" });

try {
  await client.connect(transport);
  seen.sessionId = transport.sessionId ?? null;
  seen.protocolVersion = transport.protocolVersion ?? null;
  seen.serverName = client.getServerVersion()?.name ?? null;

  const listed = await client.listTools();
  seen.tools = listed.tools.map((tool) => tool.name);

  const echoed = await client.callTool({ name: "echo", arguments: { greeting: "hello" } });
  seen.echo = { text: echoed.content[0].text, isError: echoed.isError };

  const failed = await client.callTool({ name: "fail", arguments: {} });
  seen.fail = { text: failed.content[0].text, isError: failed.isError };

  try {
    await client.callTool({ name: "nope", arguments: {} });
    seen.unknown = "answered";
  } catch (error) {
    seen.unknown = { code: error.code, message: error.message };
  }

  // Start a call that only ends when cancelled, wait until its handler runs,
  // then withdraw it.
  const controller = new AbortController();
  const slow = client.callTool({ name: "slow", arguments: {} }, undefined, { signal: controller.signal });
  for (;;) {
    const started = await client.callTool({ name: "slowStarted", arguments: {} });
    if (started.content[0].text !== "0") break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  controller.abort("test cancels");
  try {
    await slow;
    seen.cancelled = "answered";
  } catch (error) {
    seen.cancelled = "aborted";
  }

  await transport.terminateSession();
  seen.sessionAfterDelete = transport.sessionId ?? null;
  await client.close();
  console.log(JSON.stringify(seen));
} catch (error) {
  console.error(String(error?.stack ?? error));
  console.log(JSON.stringify(seen));
  process.exit(1);
}
