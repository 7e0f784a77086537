// The official MCP TypeScript SDK's client in a whole session with quenlo's /mcp: connect,
// list the tools, call each, and check what comes back. Prints every request and reply.
// Usage: node sdk_client.mjs http://127.0.0.1:8080/mcp
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const url = new URL(process.argv[2]);

// Shows the session as it goes over the wire.
async function tracedFetch(input, init) {
  console.log(`> ${init?.method ?? "GET"} ${input} ${init?.body ?? ""}`);
  const reply = await fetch(input, init);
  const text = await reply.clone().text();
  console.log(`< ${reply.status} ${reply.headers.get("content-type") ?? ""} ${text}`);
  return reply;
}

const client = new Client({ name: "quenlo-sdk-test", version: "1.0.0" });
const transport = new StreamableHTTPClientTransport(url, { fetch: tracedFetch });
await client.connect(transport);
assert.equal(client.getServerVersion().name, "quenlo");
assert.equal(client.getServerCapabilities().tools.listChanged, false);
assert.equal(transport.sessionId, undefined);
assert.match(client.getInstructions(), /Its own zone is .+: .*Asia\/Shanghai.*\+08:00/);

const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name).sort(),
                 ["add_time", "add_workdays", "chinese_date", "chinese_holidays",
                  "convert_time", "count_workdays", "get_current_time", "is_workday",
                  "list_timezones", "solar_terms", "subscribe_time_stream", "time_difference",
                  "zone_info"]);
for (const tool of tools) {
  assert.ok(tool.description.length > 0, tool.name);
  assert.ok(tool.title.length > 0, tool.name);
  assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
  assert.equal(tool.annotations.readOnlyHint, true, tool.name);
  assert.equal(tool.annotations.openWorldHint, false, tool.name);
}

// A successful call: the structured result, and the same as JSON text.
async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.ok(!result.isError, JSON.stringify(result));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}

const now = await call("get_current_time", { timezone: "Asia/Tokyo" });
assert.equal(now.timezone, "Asia/Tokyo");
assert.equal(now.utc_offset, "+09:00");
assert.match(now.current_time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+09:00$/);
assert.ok(Math.abs(now.timestamp - Date.now() / 1000) < 60);

const plain = await call("get_current_time", { format: "%Y" });
assert.equal(plain.current_time, String(new Date(plain.timestamp * 1000).getFullYear()));

const converted = await call("convert_time", {
  source_timezone: "America/New_York", time: "2026-11-01 01:30", target_timezone: "UTC" });
assert.equal(converted.source.datetime, "2026-11-01T01:30:00-04:00");
assert.equal(converted.source.is_dst, true);
assert.equal(converted.target.datetime, "2026-11-01T05:30:00Z");
assert.equal(converted.time_difference, "+4h");

const stream = await call("subscribe_time_stream", { interval: 2, timezone: "Asia/Tokyo" });
assert.equal(stream.interval, 2);
assert.equal(stream.timezone, "Asia/Tokyo");
assert.ok(stream.sse_url.startsWith(`http://${url.host}/sse?interval=2`), stream.sse_url);

// An operation that fails is a tool result with isError, not a protocol error.
const failed = await client.callTool({ name: "get_current_time",
                                       arguments: { timezone: "Nowhere/City" } });
assert.equal(failed.isError, true);
// The failure first, then how to mend the call.
const [reason, hint] = failed.content[0].text.split("\n\n");
assert.equal(reason, "时间格式化失败: 未知的时区");
assert.ok(hint.startsWith('The argument "timezone" was given as "Nowhere/City"'), hint);

// An unknown tool and arguments of the wrong type are invalid params, which callTool throws.
for (const [name, args] of [["no_such_tool", {}], ["get_current_time", { timezone: 5 }],
                            ["convert_time", { time: "09:00" }]]) {
  await assert.rejects(client.callTool({ name, arguments: args }),
                       (e) => e.code === -32602, `${name} ${JSON.stringify(args)}`);
}

await client.ping();
await client.close();
console.log("sdk client: every check passed");
