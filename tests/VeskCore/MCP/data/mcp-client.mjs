// Drives the server with the official MCP TypeScript SDK client over the
// Streamable HTTP transport. Usage: node mcp-client.mjs <url> <token>.
// Prints one JSON object with what it saw; exits non-zero on any failure.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token] = process.argv.slice(2);
const seen = {};
// The initialize asks for a version newer than the server's, in its header
// and its body, as a newer client would.
const newer = "2026-07-28";
const askNewer = async (target, init) => {
  if (typeof init?.body === "string" && JSON.parse(init.body).method === "initialize") {
    const message = JSON.parse(init.body);
    message.params.protocolVersion = newer;
    init.headers.set("mcp-protocol-version", newer);
    const response = await fetch(target, { ...init, body: JSON.stringify(message) });
    seen.initializeStatus = response.status;
    return response;
  }
  return fetch(target, init);
};
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
  fetch: askNewer,
});
// A POST of a ping as the SDK would make it, with headers changed.
const post = (headers) =>
  fetch(url, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "content-type": "application/json",
      accept: "application/json, text/event-stream",
      ...headers,
    },
    body: JSON.stringify({ jsonrpc: "2.0", id: 99, method: "ping" }),
  }).then((response) => response.status);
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

  seen.wrongAccept = await post({ accept: "text/html" });
  seen.wrongContentType = await post({ "content-type": "text/plain" });
  const ended = transport.sessionId;
  await transport.terminateSession();
  seen.sessionAfterDelete = transport.sessionId ?? null;
  // The ended session is not found; without one a request is refused.
  seen.endedSession = await post({ "mcp-session-id": ended });
  try {
    await client.callTool({ name: "echo", arguments: {} });
    seen.withoutSession = "answered";
  } catch (error) {
    seen.withoutSession = error.code ?? String(error);
  }
  await client.close();
  console.log(JSON.stringify(seen));
} catch (error) {
  console.error(String(error?.stack ?? error));
  console.log(JSON.stringify(seen));
  process.exit(1);
}
