"""The second model of the scan's geometry: pyorbital's AVHRR (no attitude corrections).

Usage: pyorbital_scan.py TLE-FILE SATELLITE-NAME northbound|southbound LINES [ROLL PITCH YAW CLOCK]

Finds the first stretch after the elements' epoch where the satellite flies that way over the
middle of its stretch, and prints one row per line (every half second): the line's time in
seconds after the epoch, the satellite's inertial position (km) and velocity (km/s) and the
Greenwich sidereal angle (radians) at the line's time, then latitude and longitude (degrees)
of the samples 0, 1023.5 and 2047 of the scan (the first, middle and last APT words).
With ROLL, PITCH and YAW (degrees) pyorbital turns its instrument so, and the scans start CLOCK
seconds after the lines' times; the states stay those of the lines' times.
"""
import datetime
import sys

import numpy as np
from pyorbital import astronomy
from pyorbital.geoloc import compute_pixels, get_lonlatalt
from pyorbital.geoloc_instrument_definitions import avhrr
from pyorbital.orbital import Orbital


def main():
    tle_file, name, direction, lines = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    roll, pitch, yaw, clock = (float(v) for v in sys.argv[5:9]) if len(sys.argv) >= 9 else (0.0, 0.0, 0.0, 0.0)
    orbit = Orbital(name, tle_file=tle_file)
    epoch = orbit.tle.epoch.astype(datetime.datetime) if hasattr(orbit.tle.epoch, "astype") else orbit.tle.epoch
    epoch = np.datetime64(epoch)
    half = lines * 0.5 / 2
    # The stretch's middle: the first minute after the epoch at which the satellite moves the
    # asked way over the equator's side of its orbit (within 40 degrees of it).
    for minute in range(0, 200):
        middle = epoch + np.timedelta64(int(minute * 60e6 + half * 1e6), "us")
        _, vel = orbit.get_position(middle.astype(datetime.datetime), normalize=False)
        lon, lat, _ = orbit.get_lonlatalt(middle.astype(datetime.datetime))
        if abs(lat) < 40 and ((vel[2] > 0) == (direction == "northbound")):
            start = epoch + np.timedelta64(int(minute * 60e6), "us")
            break
    samples = np.array([0.0, 1023.5, 2047.0])
    scan = avhrr(lines, samples, frequency=0.5)
    times = scan.times(start + np.timedelta64(int(clock * 1e6), "us"))
    pixels = compute_pixels(orbit, scan, times, rpy=tuple(np.deg2rad(v) for v in (roll, pitch, yaw)))
    lons, lats, _ = get_lonlatalt(pixels, times)
    lons = lons.reshape(lines, 3)
    lats = lats.reshape(lines, 3)
    offset = (start - epoch) / np.timedelta64(1, "s")
    for line in range(lines):
        when = start + np.timedelta64(int(line * 0.5e6), "us")
        pos, vel = orbit.get_position(when.astype(datetime.datetime), normalize=False)
        theta = astronomy.gmst(when.astype(datetime.datetime))
        row = [offset + line * 0.5, *pos, *vel, theta]
        for k in range(3):
            row += [lats[line, k], lons[line, k]]
        print(",".join("%.12g" % value for value in row))


if __name__ == "__main__":
    main()
