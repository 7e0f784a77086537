// The official MCP TypeScript SDK's v2 client, which speaks MCP 2026-07-28, in a whole session
// with quenlo: over HTTP pinned to 2026-07-28 and in auto mode (which must land on it), and over
// standard input and output against `quenlo --stdio`, pinned and in the legacy handshake.
// Lists the tools, calls each, and checks an operation failure and an unknown tool. Prints the
// HTTP session as it goes over the wire.
// Usage: node sdk2_client.mjs http-pin|http-auto URL, or stdio-pin|stdio-legacy QUENLO
import assert from "node:assert/strict";
import { Client, StreamableHTTPClientTransport } from "@modelcontextprotocol/client";
import { StdioClientTransport } from "@modelcontextprotocol/client/stdio";

const [mode, target] = process.argv.slice(2);
const speaks20260728 = mode !== "stdio-legacy";

async function tracedFetch(input, init) {
  const headers = Object.entries(init?.headers instanceof Headers
    ? Object.fromEntries(init.headers) : init?.headers ?? {})
    .filter(([k]) => /^mcp-/i.test(k)).map(([k, v]) => `${k}: ${v}`).join(", ");
  console.log(`> ${init?.method ?? "GET"} ${input} [${headers}] ${init?.body ?? ""}`);
  const reply = await fetch(input, init);
  console.log(`< ${reply.status} ${await reply.clone().text()}`);
  return reply;
}

const negotiation = {
  "http-pin": { mode: { pin: "2026-07-28" } },
  "http-auto": { mode: "auto" },
  "stdio-pin": { mode: { pin: "2026-07-28" } },
  "stdio-legacy": { mode: "legacy" },
}[mode];
assert.ok(negotiation, `unknown mode ${mode}`);
const client = new Client({ name: "quenlo-sdk2-test", version: "1.0.0" },
                          { versionNegotiation: negotiation });
const transport = mode.startsWith("http")
  ? new StreamableHTTPClientTransport(new URL(target), { fetch: tracedFetch })
  : new StdioClientTransport({ command: target, args: ["--stdio"], stderr: "ignore" });
await client.connect(transport);
const version = client.getNegotiatedProtocolVersion();
console.log(`${mode}: negotiated ${version}`);
assert.equal(version, speaks20260728 ? "2026-07-28" : "2025-11-25");
assert.equal(client.getServerVersion()?.name, "quenlo");
// From initialize in the legacy handshake, from server/discover in 2026-07-28.
assert.match(client.getInstructions(), /Its own zone is .+: .*Asia\/Shanghai.*\+08:00/);

const { tools } = await client.listTools();
// No HTTP server of ours behind a stdio session: no streams there.
const tools2027 = ["add_time", "add_workdays", "chinese_date", "chinese_holidays",
                   "convert_time", "count_workdays", "get_current_time", "is_workday",
                   "list_timezones", "solar_terms", "time_difference", "zone_info"];
const expected = mode.startsWith("http")
  ? [...tools2027, "subscribe_time_stream"].sort()
  : tools2027;
assert.deepEqual(tools.map((t) => t.name).sort(), expected);
for (const tool of tools) {
  assert.ok(tool.title.length > 0, tool.name);
}

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.ok(!result.isError, JSON.stringify(result));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  return result.structuredContent;
}
const now = await call("get_current_time", { timezone: "Asia/Tokyo" });
assert.equal(now.utc_offset, "+09:00");
assert.ok(Math.abs(now.timestamp - Date.now() / 1000) < 60);
const converted = await call("convert_time", {
  source_timezone: "UTC", time: "9999-12-31T23:59:59+14:00", target_timezone: "Asia/Tokyo" });
assert.equal(converted.source.datetime, "9999-12-31T09:59:59Z");
assert.equal(converted.target.datetime, "9999-12-31T18:59:59+09:00");
// The client checks each structuredContent against the tool's outputSchema.
const zone = await call("zone_info", { timezone: "America/New_York", time: "2026-06-15 12:00" });
assert.equal(zone.next_transition.datetime, "2026-11-01T01:00:00-05:00");
assert.equal(zone.previous_transition.datetime, "2026-03-08T03:00:00-04:00");
const fixed = await call("zone_info", { timezone: "+05:30" });
assert.equal(fixed.next_transition, null);
const added = await call("add_time", {
  duration: "P1D", time: "2020-03-08 00:00", timezone: "America/Los_Angeles" });
assert.equal(added.result.datetime, "2020-03-09T00:00:00-07:00");
assert.equal(added.result.day_of_week, "Monday");
const apart = await call("time_difference", {
  start: "2020-10-31T01:45:00-07:00", end: "2020-11-01T01:15:00-08:00",
  timezone: "America/Los_Angeles", smallest_unit: "seconds" });
assert.equal(apart.duration, "P1DT30M");
assert.equal(apart.total_seconds, 88200);
const listed = await call("list_timezones", { query: "kolkata" });
assert.deepEqual(listed.timezones.map((z) => z.timezone), ["Asia/Kolkata"]);
assert.equal(listed.count, 1);
if (mode.startsWith("http")) {
  const stream = await call("subscribe_time_stream", { interval: 2 });
  assert.equal(stream.interval, 2);
}

const failed = await client.callTool({ name: "get_current_time",
                                       arguments: { timezone: "Nowhere/City" } });
assert.equal(failed.isError, true);
// The failure first, then how to mend the call, with the names nearest to a zone given.
const [reason, hint] = failed.content[0].text.split("\n\n");
assert.equal(reason, "时间格式化失败: 未知的时区");
assert.ok(hint.startsWith('The argument "timezone" was given as "Nowhere/City"'), hint);
const near = await client.callTool({ name: "get_current_time", arguments: { timezone: "Bejing" } });
assert.equal(near.isError, true);
assert.ok(near.content[0].text.includes("Did you mean: Beijing"), near.content[0].text);
await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }),
                     (e) => e.code === -32602, "an unknown tool is invalid params");
await client.close();
console.log(`${mode}: every check passed`);
