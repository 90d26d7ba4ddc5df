"""Bare aiohttp WebSocket client for bench_ws_latency: subscribes to the relay, takes the
receive time of each stamped event and prints the latency percentiles as one JSON line.

Usage: ws_latency_client.py <relay ws url> <event count>; the bearer token comes from the
environment variable VARNEL_BENCH_TOKEN.
"""
import asyncio
import json
import math
import os
import sys
import time

import aiohttp

TOPICS = ["support:queued", "support:assigned", "support:transferred", "support:closed",
          "support:message"]


def percentile(sorted_values, p):
    return sorted_values[max(0, math.ceil(p * len(sorted_values)) - 1)]


async def main(url, count):
    headers = {"Authorization": "Bearer " + os.environ["VARNEL_BENCH_TOKEN"]}
    latencies = []
    async with aiohttp.ClientSession() as session:
        async with session.ws_connect(url, headers=headers) as ws:
            await ws.send_str(json.dumps({"topics": TOPICS, "type": "subscribe"},
                                         separators=(",", ":")))
            async for msg in ws:
                if msg.type != aiohttp.WSMsgType.TEXT:
                    continue
                data = json.loads(msg.data).get("data") or {}
                now = time.monotonic_ns()
                if "sent_ns" in data:
                    latencies.append(now - data["sent_ns"])
                    if len(latencies) >= count:
                        break
    latencies.sort()
    print(json.dumps({"count": len(latencies), "p50_ns": percentile(latencies, 0.50),
                      "p99_ns": percentile(latencies, 0.99)}), flush=True)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2])))
