#!/usr/bin/python3
"""Connects to a relay as a subscriber and prints every frame (for trying the demo by hand).

  relay_listen.py ws://127.0.0.1:18480/relay <bearer token>
"""
import asyncio
import sys

import aiohttp

SUBSCRIBE = ('{"topics":["support:queued","support:assigned","support:transferred",'
             '"support:closed","support:message"],"type":"subscribe"}')


async def listen(url, token):
    async with aiohttp.ClientSession() as http:
        async with http.ws_connect(url, headers={"Authorization": "Bearer " + token},
                                   heartbeat=25) as ws:
            await ws.send_str(SUBSCRIBE)
            print("subscribed; waiting for events (Ctrl-C ends)", flush=True)
            async for msg in ws:
                if msg.type == aiohttp.WSMsgType.TEXT:
                    print(msg.data, flush=True)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        asyncio.run(listen(sys.argv[1], sys.argv[2]))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
