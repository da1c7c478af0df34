"""Dialog units of the main template as the Linux program lays them out in pixels."""

MAIN_SIZE_DLU = (152, 134)  # the main template's size


def mul_div(value, numerator, denominator):
    """Win32's MulDiv: the product over the divisor, halves rounded away from zero."""
    return (2 * value * numerator + denominator) // (2 * denominator)


def base_units(width, height):
    """The dialog base units that make the main template this many pixels."""
    unit_x = [u for u in range(1, 40) if mul_div(MAIN_SIZE_DLU[0], u, 4) == width]
    unit_y = [u for u in range(1, 40) if mul_div(MAIN_SIZE_DLU[1], u, 8) == height]
    assert unit_x and unit_y, "window %dx%d is no whole number of base units" % (width, height)
    return unit_x[0], unit_y[0]
