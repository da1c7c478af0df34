"""What each desktop the display tests run on offers a client, where desktops differ by design:
the checks ask a desktop only for what it offers, and say what it does instead."""
import collections

from xwindows import window_manager

Offers = collections.namedtuple("Offers", [
    "client_list",     # publishes the windows it manages (_NET_CLIENT_LIST)
    "allowed_actions",  # publishes what each window's frame offers (_NET_WM_ALLOWED_ACTIONS)
    "keyboard_move",   # moves a window from the keyboard when the client asks (_NET_WM_MOVERESIZE)
    "client_moves",    # moves a shown window where its client asks (a ConfigureRequest)
    "focus_on_request",  # gives the keyboard to the window a client names (_NET_ACTIVE_WINDOW)
    "keeps_alt_tab",   # takes Alt+Tab for a window switcher of its own
])

# Weston's X window manager publishes neither list, starts a move only under a held button, keeps
# a shown window where its shell put it, gives the keyboard only by its own rule (a click, a new
# window), taking it back from a client that sets it, and leaves Alt+Tab to the client (its
# switcher is on Super+Tab).
DESKTOPS = {
    "bare": Offers(client_list=False, allowed_actions=False, keyboard_move=False, client_moves=True,
                   focus_on_request=True, keeps_alt_tab=False),
    "openbox": Offers(True, True, True, True, True, True),
    "xfwm4": Offers(True, True, True, True, True, True),
    "mutter": Offers(True, True, True, True, True, True),
    "kwin": Offers(True, True, True, True, True, True),
    "xwayland": Offers(True, True, True, True, True, True),
    "weston": Offers(client_list=False, allowed_actions=False, keyboard_move=False, client_moves=False,
                     focus_on_request=False, keeps_alt_tab=False),
}


def offers():
    """What the desktop the test runs on offers."""
    return DESKTOPS[window_manager() or "bare"]
