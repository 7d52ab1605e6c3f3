#!/usr/bin/env python3
"""A slow TLS link on 127.0.0.1, for the benchmark's network figures.

  tls_front.py --to PORT --cert CERT --key KEY [--delay-ms 25]

Listens on a free port of 127.0.0.1 and prints "PORT <n>" as its first
line.  Every connection to that port reaches the plain HTTP service on
127.0.0.1:PORT through two steps:

  1. a relay that holds every chunk of bytes for --delay-ms milliseconds
     in each direction (25 ms each way: a 50 ms round trip), and the
     client's first bytes one round trip more (the TCP handshake), so that
     the TCP and TLS handshakes, the request and the reply all pay the
     link's delay, as they do on the way to the real service;
  2. a TLS server with the given certificate (made at run time by the
     benchmark, self-signed for IP 127.0.0.1), whose plain side goes to
     the service without delay.

It reads commands from its standard input, one a line, and answers each
with its lines and "OK":

  LAST   "LAST <t>": when the link last delivered bytes from the service
         to a client on a connection that client has since ended, before
         its end (time.monotonic(), the clock of the benchmark's
         CLOCK_MONOTONIC), 0 before any; the end of a reply's way.  A
         connection still open (a request made ready ahead, waiting for
         its body, whose TLS handshake comes after the last reply) does
         not count until it ends.

Nothing listens beyond 127.0.0.1.  At the end of its standard input it
stops, so it never outlives the benchmark.  Standard library only.
"""
import argparse
import asyncio
import ssl
import sys
import time

# When bytes from the service last reached a client through the link, on
# a connection the client has ended.
last_delivery = 0.0


def close_write(writer):
    if writer.can_write_eof():
        try:
            writer.write_eof()
            return
        except (OSError, RuntimeError):
            pass
    writer.close()


async def pipe(reader, writer, delay, not_before=0.0, conn=None, to_client=False):
    """Copies reader to writer, each chunk delivered delay seconds after it
    was read (and not before the loop time not_before), in order.  conn (a
    connection's own record, on the link only): to_client, the time of each
    delivery before the client's end is noted in it; else the client's end
    (its side read to the end) is, and that connection's last delivery
    becomes last_delivery."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    def client_ended():
        global last_delivery
        if conn is not None and not to_client and not conn["ended"]:
            conn["ended"] = True
            last_delivery = max(last_delivery, conn["last"])

    async def read_side():
        try:
            while True:
                data = await reader.read(65536)
                queue.put_nowait((max(loop.time() + delay, not_before), data))
                if not data:
                    client_ended()
                    return
        except (OSError, ConnectionError):
            client_ended()
            queue.put_nowait((loop.time() + delay, b""))

    async def write_side():
        try:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    close_write(writer)
                    return
                writer.write(data)
                await writer.drain()
                if to_client and conn is not None and not conn["ended"]:
                    conn["last"] = time.monotonic()
        except (OSError, ConnectionError):
            writer.close()

    await asyncio.gather(read_side(), write_side())


async def both_ways(reader, writer, host, port, delay, front=False):
    """One connection.  The kernel completes the client's TCP handshake on
    loopback at once; on the link it takes a round trip, so the client's
    first bytes reach the far side no sooner than three one-way delays
    after the connection came in (SYN, SYN-ACK, then the bytes)."""
    loop = asyncio.get_running_loop()
    first_due = loop.time() + 3 * delay
    try:
        up_reader, up_writer = await asyncio.open_connection(host, port)
    except OSError:
        writer.close()
        return
    try:
        conn = {"last": 0.0, "ended": False} if front else None
        await asyncio.gather(pipe(reader, up_writer, delay, first_due, conn),
                             pipe(up_reader, writer, delay, conn=conn, to_client=True))
    except (asyncio.CancelledError, OSError, ConnectionError):
        pass
    writer.close()
    up_writer.close()


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--to", type=int, required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--delay-ms", type=float, default=25.0)
    a = ap.parse_args()
    delay = a.delay_ms / 1000.0

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)

    # The TLS server: decrypts and hands the plain stream to the service.
    tls = await asyncio.start_server(
        lambda r, w: both_ways(r, w, "127.0.0.1", a.to, 0.0), "127.0.0.1", 0, ssl=ctx)
    tls_port = tls.sockets[0].getsockname()[1]
    # The link: plain TCP in front of it, with the delay both ways.
    front = await asyncio.start_server(
        lambda r, w: both_ways(r, w, "127.0.0.1", tls_port, delay, front=True), "127.0.0.1", 0)
    print("PORT %d" % front.sockets[0].getsockname()[1], flush=True)

    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        if line.strip() == "LAST":
            print("LAST %.6f" % last_delivery, flush=True)
        print("OK", flush=True)
    front.close()
    tls.close()


if __name__ == "__main__":
    asyncio.run(main())
