"""A TCP relay on 127.0.0.1 between pages and a vorx-server, for the page's
tests and figures over long lines: every byte arrives `one_way` seconds after
it was sent, each way (plus up to `jitter` seconds more, drawn afresh for
every piece, never out of order, as on a real path), and `hold(True)` cuts
the line (nothing passes either way and no new connection gets through, as
when a network goes; what was sent meanwhile passes once it is back, as TCP
keeps it). A connection tried during a cut hangs, and is dropped when the
line is back without ever reaching the server: on a cut network it would
never have been made."""

import queue
import random
import socket
import threading
import time


class LongLine:
    def __init__(self, to_port, one_way=0.0, jitter=0.0):
        self.to_port = to_port
        self.one_way = one_way
        self.jitter = jitter
        self.held = threading.Event()
        self.stopped = threading.Event()
        self.connections = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(32)
        self.listener.settimeout(0.05)
        self.port = self.listener.getsockname()[1]
        self.threads = [threading.Thread(target=self._accept, daemon=True)]
        self.threads[0].start()

    def hold(self, on):
        if on:
            self.held.set()
        else:
            self.held.clear()

    def _accept(self):
        # Accepted during a cut, so that the system does not answer them on
        # the relay's behalf once the line is back.
        unborn = []
        while not self.stopped.is_set():
            if not self.held.is_set():
                for c in unborn:
                    c.close()
                unborn.clear()
            try:
                client, _ = self.listener.accept()
            except OSError:
                continue
            self.connections += 1
            if self.held.is_set():
                unborn.append(client)
                continue
            try:
                server = socket.create_connection(("127.0.0.1", self.to_port))
            except OSError:
                client.close()
                continue
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for source, sink in ((client, server), (server, client)):
                chunks = queue.Queue()
                for target, args in ((self._read, (source, chunks)), (self._write, (sink, chunks))):
                    t = threading.Thread(target=target, args=args, daemon=True)
                    t.start()
                    self.threads.append(t)

    def _read(self, source, chunks):
        source.settimeout(0.05)
        due = 0.0
        while not self.stopped.is_set():
            if self.held.is_set():
                time.sleep(0.01)
                continue
            try:
                data = source.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                data = b""
            # A piece never overtakes the one before it: TCP keeps order.
            due = max(due, time.monotonic() + self.one_way + random.uniform(0.0, self.jitter))
            chunks.put((due, data))
            if not data:
                return

    def _write(self, sink, chunks):
        while not self.stopped.is_set():
            try:
                due, data = chunks.get(timeout=0.05)
            except queue.Empty:
                continue
            while not self.stopped.is_set() and (self.held.is_set() or time.monotonic() < due):
                time.sleep(0.002)
            try:
                if not data:
                    sink.shutdown(socket.SHUT_WR)
                    return
                sink.sendall(data)
            except OSError:
                return

    def close(self):
        self.stopped.set()
        for t in self.threads:
            t.join(timeout=2)
        self.listener.close()
