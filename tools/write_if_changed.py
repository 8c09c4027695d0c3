"""write_if_changed(path, text, encoding): the build-time generators' one way
of writing an output, leaving the file (and its time stamp) alone when it
already holds the text, so that what depends on it is not rebuilt."""


def write_if_changed(path, text, encoding="utf-8"):
    try:
        with open(path, encoding=encoding) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding=encoding) as f:
        f.write(text)
