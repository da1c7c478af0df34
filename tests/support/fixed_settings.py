"""The program's one port configuration as a pty's master side sees it: 9600 baud, 8 data bits,
no parity, one stop bit, no hardware or software flow control, raw input and output."""
import termios as T


def fixed_settings(attrs):
    """Each property of the configuration, with whether termios `attrs` (tcgetattr's list) has it."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, _ = attrs
    return {
        "input speed 9600": ispeed == T.B9600,
        "output speed 9600": ospeed == T.B9600,
        "8 data bits": cflag & T.CSIZE == T.CS8,
        "no parity": not cflag & T.PARENB,
        "one stop bit": not cflag & T.CSTOPB,
        "no RTS/CTS flow control": not cflag & T.CRTSCTS,
        "no XON/XOFF flow control": not iflag & (T.IXON | T.IXOFF),
        "raw input (no line editing, echo or signals)": not lflag & (T.ICANON | T.ECHO | T.ISIG),
        "no CR to NL translation": not iflag & T.ICRNL,
        "raw output": not oflag & T.OPOST,
    }


def unmet(checks):
    """The names of the properties that do not hold."""
    return [name for name, holds in checks.items() if not holds]
