#!/usr/bin/env python3
"""Second models of an orbit for the orbit tests: python3-sgp4's TEME state and pyorbital's
sub-satellite point of an element set at given instants.

Standard input: one request a line, "<line 1>|<line 2>|<seconds since 1970, UTC>".
Standard output: one answer a line, "x y z vx vy vz longitude latitude height" (km, km/s,
degrees, km), or "error <code>" where python3-sgp4 refuses the instant.
"""
import datetime
import sys

from pyorbital.orbital import Orbital
from sgp4.api import WGS72, Satrec

for request in sys.stdin:
    request = request.rstrip("\n")
    if not request:
        continue
    line1, line2, seconds = request.split("|")
    satellite = Satrec.twoline2rv(line1, line2, WGS72)
    # The date in two parts, whole days and their fraction, so that no precision is lost.
    days = float(seconds) / 86400.0
    whole_days = float(int(days // 1))
    code, position, velocity = satellite.sgp4(2440587.5 + whole_days, days - whole_days)
    if code != 0:
        print("error", code)
        continue
    instant = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=float(seconds))
    longitude, latitude, height = Orbital("satellite", line1=line1, line2=line2).get_lonlatalt(
        instant)
    print(" ".join(repr(float(v)) for v in (*position, *velocity, longitude, latitude, height)))
