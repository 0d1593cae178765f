"""A file object whose read() waits for the test: the tests of the streaming
readers use it to hold a read open while another thread calls in."""

import threading


class BlockingReader:
    """read() waits until `release` is set; `entered` tells that it did."""

    def __init__(self, text):
        self.text = text
        self.entered = threading.Event()
        self.release = threading.Event()

    def read(self, size):
        if self.text is None:
            return b""
        self.entered.set()
        assert self.release.wait(30)
        text, self.text = self.text, None
        return text
