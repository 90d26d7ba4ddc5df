"""What the script tests ask of a process."""


def alive(pid):
    """Whether process `pid` runs (a zombie does not)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            return "\nState:\tZ" not in f.read()
    except FileNotFoundError:
        return False
