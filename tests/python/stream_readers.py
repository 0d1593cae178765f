"""File objects the tests of the streaming readers feed them: one that gives
a script of answers, one whose read() waits for the test (to hold a read open
while another thread calls in)."""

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


class Reader:
    """read() gives the answers in turn (bytes, str or anything; an exception
    is raised), then b"". Records the size of every call."""

    def __init__(self, *answers):
        self.answers = list(answers)
        self.sizes = []

    def read(self, size):
        self.sizes.append(size)
        if not self.answers:
            return b""
        answer = self.answers.pop(0)
        if isinstance(answer, BaseException):
            raise answer
        return answer
