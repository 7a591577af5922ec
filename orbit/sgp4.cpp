/*
 * Predicts a satellite's position and velocity from one set of orbital elements, in two stages.
 * sgp4Model() checks the elements, recovers the mean motion and works out the coefficients that do
 * not depend on time. sgp4State() takes that model and a time, adds the secular, long-period and
 * short-period effects in that order, and turns the result into vectors. The second stage only
 * reads the model, so one model serves many times in whatever order. Both report failure as an
 * OrbitError with a kind and a message.
 */
#include "orbit/sgp4.h"

#include <cmath>
#include <numbers>
#include <string>

namespace orbit {

namespace {

using std::numbers::pi;
constexpr double kTwoPi = 2 * pi;
constexpr double kRadPerDeg = pi / 180;
constexpr double kMinutesPerDay = 1440;

// The theory's units: lengths in earth radii, time in minutes.
const double kXke = 60 / std::sqrt(Wgs72::kRadiusKm * Wgs72::kRadiusKm * Wgs72::kRadiusKm /
                                   Wgs72::kMu); // sqrt(GM), er^1.5 a minute
constexpr double kK2 = 0.5 * Wgs72::kJ2;        // (1/2) J2 ae^2
constexpr double kK4 = -0.375 * Wgs72::kJ4;     // -(3/8) J4 ae^4
constexpr double kJ3OverJ2 = Wgs72::kJ3 / Wgs72::kJ2;

OrbitError failure(OrbitErrorKind kind, std::string message) {
    return OrbitError{kind, std::move(message)};
}

} // namespace

// The mean motion and semi-major axis are recovered first, because the period test, the perigee
// height and the drag and secular coefficients are built on them and not on the set's own value.
// With a bstar of 0, c1 and everything multiplied from it are 0 as well, and only gravity moves
// the orbit.
tulma::Result<Sgp4Model, OrbitError> sgp4Model(const ElementSet& set) {
    Sgp4Model m;
    m.inclination = set.inclinationDeg * kRadPerDeg;
    m.rightAscension = set.rightAscensionDeg * kRadPerDeg;
    m.eccentricity = set.eccentricity;
    m.argumentOfPerigee = set.argumentOfPerigeeDeg * kRadPerDeg;
    m.meanAnomaly = set.meanAnomalyDeg * kRadPerDeg;
    m.bstar = set.bstar;
    // Revolutions a day become radians a minute: 14.2 gives 14.2 * 2 pi / 1440, about 0.06196.
    const double n0 = set.meanMotionRevsPerDay * kTwoPi / kMinutesPerDay;
    const double e0 = m.eccentricity;
    // Written as a negation so that a NaN, which fails every ordered comparison, is refused too.
    if (!(n0 > 0)) {
        return tulma::fail(failure(OrbitErrorKind::BadElements, "the mean motion is not positive"));
    }
    // An eccentricity of 1 would make beta0 zero, and beta0 is a divisor below.
    if (!(e0 >= 0 && e0 < 1)) {
        return tulma::fail(
            failure(OrbitErrorKind::BadElements, "the eccentricity is outside 0 to 1"));
    }

    m.cosI = std::cos(m.inclination);
    m.sinI = std::sin(m.inclination);
    const double theta2 = m.cosI * m.cosI;
    const double beta0Sq = 1 - e0 * e0;
    const double beta0 = std::sqrt(beta0Sq);
    const double x3thm1 = 3 * theta2 - 1;

    // The Brouwer mean motion and semi-major axis behind the Kozai mean motion of the lines.
    const double a1 = std::pow(kXke / n0, 2.0 / 3.0);
    // delta1 is the J2 correction at the first guess a1, and delta0 the same at the improved a0.
    // For a circular polar orbit with a1 = 1.13, x3thm1 is -1 and delta1 about -0.00064, so the
    // recovered motion is slightly faster than n0.
    const double delta1 = 1.5 * kK2 * x3thm1 / (a1 * a1 * beta0 * beta0Sq);
    const double a0 = a1 * (1 - delta1 * (1.0 / 3.0 + delta1 * (1 + 134.0 / 81.0 * delta1)));
    const double delta0 = 1.5 * kK2 * x3thm1 / (a0 * a0 * beta0 * beta0Sq);
    m.meanMotion = n0 / (1 + delta0);
    m.semiMajorAxis = std::pow(kXke / m.meanMotion, 2.0 / 3.0);
    const double n = m.meanMotion;
    const double a = m.semiMajorAxis;

    // The test uses the recovered motion, not n0. 14.2 revolutions a day take about 101 minutes;
    // the limit lies near 6.4 revolutions a day.
    const double periodMinutes = kTwoPi / n;
    if (periodMinutes >= kDeepSpacePeriodMinutes) {
        return tulma::fail(failure(
            OrbitErrorKind::DeepSpace,
            "a period of " + std::to_string(static_cast<int>(std::lround(periodMinutes))) +
                " minutes is deep space (225 or more), which SDP4 would need; only near-Earth "
                "orbits are propagated"));
    }

    // The density function's parameter s and (q0 - s)^4, lowered for perigees under 156 km.
    const double perigeeKm = (a * (1 - e0) - 1) * Wgs72::kRadiusKm;
    m.simplifiedDrag = perigeeKm < 220;
    double sKm = 78;
    // The three ranges join without a jump: a perigee of 156 km gives 78, 120 km gives 42, and 98
    // km or less gives 20.
    if (perigeeKm < 156) sKm = perigeeKm < 98 ? 20 : perigeeKm - 78;
    const double q0MinusS = (120 - sKm) / Wgs72::kRadiusKm;
    const double q0ms4 = q0MinusS * q0MinusS * q0MinusS * q0MinusS;
    // The height becomes a distance from the Earth's centre in earth radii, so that it can be
    // subtracted from a.
    const double s = sKm / Wgs72::kRadiusKm + 1;

    const double xi = 1 / (a - s);
    const double eta = a * e0 * xi;
    const double eta2 = eta * eta;
    const double eEta = e0 * eta;
    // The absolute value keeps the power of 3.5 below real, since a negative base would give NaN.
    const double psi2 = std::fabs(1 - eta2);
    const double coef = q0ms4 * std::pow(xi, 4);
    const double coef1 = coef / std::pow(psi2, 3.5);
    m.eta = eta;

    const double c2 = coef1 * n *
                      (a * (1 + 1.5 * eta2 + eEta * (4 + eta2)) +
                       0.75 * kK2 * xi / psi2 * x3thm1 * (8 + 3 * eta2 * (8 + eta2)));
    m.c1 = m.bstar * c2;
    // e0 is a divisor here and, through eEta, in meanAnomalyDragCoefficient. For nearly circular
    // orbits both terms are set to 0 rather than allowed to grow without limit.
    const double c3 =
        e0 > 1e-4 ? -2 * coef * xi * kJ3OverJ2 * n * m.sinI / e0 : 0; // A30 / k2 = -2 J3 / J2
    // c4 and c5 leave bstar out, unlike c1; sgp4State() multiplies it in when it forms tempE.
    m.c4 = 2 * n * coef1 * a * beta0Sq *
           (eta * (2 + 0.5 * eta2) + e0 * (0.5 + 2 * eta2) -
            2 * kK2 * xi / (a * psi2) *
                (-3 * x3thm1 * (1 - 2 * eEta + eta2 * (1.5 - 0.5 * eEta)) +
                 0.75 * (1 - theta2) * (2 * eta2 - eEta * (1 + eta2)) *
                     std::cos(2 * m.argumentOfPerigee)));
    m.c5 = 2 * coef1 * a * beta0Sq * (1 + 2.75 * (eta2 + eEta) + eEta * eta2);

    // Secular rates of the mean anomaly, the argument of perigee and the node (J2, J2^2, J4).
    const double theta4 = theta2 * theta2;
    const double pinvsq = 1 / (a * a * beta0Sq * beta0Sq);
    const double j2Term = 3 * kK2 * pinvsq * n; // 3 k2 n / (a^2 beta^4)
    const double j2SqTerm = 3 * kK2 * kK2 * pinvsq * pinvsq * n;
    const double j4Term = 1.25 * kK4 * pinvsq * pinvsq * n;
    m.meanAnomalyRate = n + 0.5 * j2Term * beta0 * x3thm1 +
                        0.0625 * j2SqTerm * beta0 * (13 - 78 * theta2 + 137 * theta4);
    m.perigeeRate = -0.5 * j2Term * (1 - 5 * theta2) +
                    0.0625 * j2SqTerm * (7 - 114 * theta2 + 395 * theta4) +
                    j4Term * (3 - 36 * theta2 + 49 * theta4);
    // Kept apart from the full node rate because the drag term nodeDragRate is built on this J2
    // part alone. The minus sign turns the node westward for inclinations under 90 degrees and
    // eastward above.
    const double nodeJ2Rate = -j2Term * m.cosI;
    m.nodeRate =
        nodeJ2Rate + (0.5 * j2SqTerm * (4 - 19 * theta2) + 2 * j4Term * (3 - 7 * theta2)) * m.cosI;
    m.nodeDragRate = 3.5 * beta0Sq * nodeJ2Rate * m.c1; // -(21/2) n k2 cos i C1 / (a^2 beta^2)

    m.perigeeDragCoefficient = m.bstar * c3 * std::cos(m.argumentOfPerigee);
    m.meanAnomalyDragCoefficient = e0 > 1e-4 ? -2.0 / 3.0 * coef * m.bstar / eEta : 0;
    // This and sinM0 are the epoch values of terms that sgp4State() evaluates again at t.
    // Subtracting them makes those drag corrections zero at t = 0.
    m.initialDelta = std::pow(1 + eta * std::cos(m.meanAnomaly), 3);
    m.sinM0 = std::sin(m.meanAnomaly);

    // J3's long-period terms; the (1 + cos i) divisor is kept off zero for retrograde equators.
    const double onePlusCos = std::fabs(1 + m.cosI) > 1.5e-12 ? 1 + m.cosI : 1.5e-12;
    m.longPeriodAy = -0.5 * kJ3OverJ2 * m.sinI;
    m.longPeriodL = -0.25 * kJ3OverJ2 * m.sinI * (3 + 5 * m.cosI) / onePlusCos;

    m.t2 = 1.5 * m.c1;
    // With simplified drag, d2 to d4 and t3 to t5 keep their initial 0, and sgp4State() skips the
    // terms that use them. Otherwise d2, d3 and d4 grow as the second, third and fourth power of
    // c1.
    if (!m.simplifiedDrag) {
        const double c1Sq = m.c1 * m.c1;
        m.d2 = 4 * a * xi * c1Sq;
        const double d3Factor = m.d2 * xi * m.c1 / 3;
        m.d3 = (17 * a + s) * d3Factor;
        m.d4 = 0.5 * d3Factor * a * xi * (221 * a + 31 * s) * m.c1;
        m.t3 = m.d2 + 2 * c1Sq;
        m.t4 = 0.25 * (3 * m.d3 + m.c1 * (12 * m.d2 + 10 * c1Sq));
        m.t5 =
            0.2 * (3 * m.d4 + 12 * m.c1 * m.d3 + 6 * m.d2 * m.d2 + 15 * c1Sq * (2 * m.d2 + c1Sq));
    }
    return m;
}

// The order matters: drag first changes the mean elements, the J3 terms then shift them, Kepler's
// equation gives the place in the orbit, and the J2 terms correct that place last. Nothing is kept
// between calls.
tulma::Result<StateVector, OrbitError> sgp4State(const Sgp4Model& m, double t) {
    // Secular gravity and drag.
    const double meanAnomalyDf = m.meanAnomaly + m.meanAnomalyRate * t;
    const double perigeeDf = m.argumentOfPerigee + m.perigeeRate * t;
    const double nodeDf = m.rightAscension + m.nodeRate * t;
    const double t2 = t * t;
    double meanAnomaly = meanAnomalyDf;
    double perigee = perigeeDf;
    const double node = nodeDf + m.nodeDragRate * t2;
    double tempA = 1 - m.c1 * t;
    double tempE = m.bstar * m.c4 * t;
    double tempL = m.t2 * t2;
    if (!m.simplifiedDrag) {
        // What is added to the mean anomaly is taken from the perigee, so their sum, and with it
        // the mean longitude, does not change.
        const double deltaPerigee = m.perigeeDragCoefficient * t;
        const double deltaMean =
            m.meanAnomalyDragCoefficient *
            (std::pow(1 + m.eta * std::cos(meanAnomalyDf), 3) - m.initialDelta);
        meanAnomaly = meanAnomalyDf + deltaPerigee + deltaMean;
        perigee = perigeeDf - deltaPerigee - deltaMean;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempA -= m.d2 * t2 + m.d3 * t3 + m.d4 * t4;
        // Uses the mean anomaly already corrected above, so this line has to follow that step.
        tempE += m.bstar * m.c5 * (std::sin(meanAnomaly) - m.sinM0);
        tempL += m.t3 * t3 + t4 * (m.t4 + t * m.t5);
    }
    const double a = m.semiMajorAxis * tempA * tempA;
    double e = m.eccentricity - tempE;
    // The negated tests also catch NaN. An eccentricity slightly below zero is tolerated: -0.0005
    // passes here and is raised to 1e-6 below, while -0.002 is reported as decayed.
    if (!(e < 1 && e >= -0.001) || !(a > 0)) {
        return tulma::fail(
            failure(OrbitErrorKind::Decayed, "the orbit's eccentricity left 0 to 1 under drag at " +
                                                 std::to_string(t) + " minutes from the epoch"));
    }
    if (e < 1e-6) e = 1e-6;
    const double meanLongitude = meanAnomaly + perigee + node + m.meanMotion * tempL;
    // Kepler's third law gives the motion that belongs to the axis shrunk by drag; the
    // short-period velocity terms need this one and not m.meanMotion.
    const double n = kXke / std::pow(a, 1.5);

    // Long-period periodics (J3).
    const double betaSq = 1 - e * e;
    // The eccentricity is carried as two components, e cos and e sin of the perigee, so the steps
    // below stay well defined when the orbit is almost circular and the perigee has hardly any
    // direction.
    const double axN = e * std::cos(perigee);
    const double oneOverABetaSq = 1 / (a * betaSq);
    const double ayN = e * std::sin(perigee) + oneOverABetaSq * m.longPeriodAy;
    const double meanLongitudeT = meanLongitude + oneOverABetaSq * m.longPeriodL * axN;

    // Kepler's equation for E + omega, each step held within 0.95 radians.
    const double u = std::fmod(meanLongitudeT - node, kTwoPi);
    double ew = u;
    for (int step = 0; step < 10; ++step) {
        const double sinEw = std::sin(ew);
        const double cosEw = std::cos(ew);
        // A Newton step: the residual of the equation divided by its slope, 1 - e cos E. If ten
        // steps do not reach 1e-12, the last value is used without an error.
        double delta = (u - ayN * cosEw + axN * sinEw - ew) / (1 - cosEw * axN - sinEw * ayN);
        if (std::fabs(delta) >= 0.95) delta = delta > 0 ? 0.95 : -0.95;
        ew += delta;
        if (std::fabs(delta) < 1e-12) break;
    }
    // Computed again because the loop's sines and cosines belong to the angle before its last
    // step.
    const double sinEw = std::sin(ew);
    const double cosEw = std::cos(ew);

    // Short-period periodics (J2).
    const double eCosE = axN * cosEw + ayN * sinEw;
    const double eSinE = axN * sinEw - ayN * cosEw;
    const double eLSq = axN * axN + ayN * ayN;
    const double pL = a * (1 - eLSq);
    // The J3 term added to ayN can push eLSq up to 1 even though e itself passed its test, and the
    // square roots below need a positive value.
    if (!(pL > 0)) {
        return tulma::fail(
            failure(OrbitErrorKind::Decayed, "the orbit's semi-latus rectum fell to zero at " +
                                                 std::to_string(t) + " minutes from the epoch"));
    }
    const double r = a * (1 - eCosE);
    // Radial speed, and below it the speed across the radius, both in earth radii a minute.
    const double rDot = kXke * std::sqrt(a) / r * eSinE;
    const double rfDot = kXke * std::sqrt(pL) / r;
    const double betaL = std::sqrt(1 - eLSq);
    const double w = eSinE / (1 + betaL);
    const double sinU = a / r * (sinEw - ayN - axN * w);
    const double cosU = a / r * (cosEw - axN + ayN * w);
    const double argumentOfLatitude = std::atan2(sinU, cosU);
    const double sin2u = 2 * sinU * cosU;
    const double cos2u = 1 - 2 * sinU * sinU;
    const double k2OverP = kK2 / pL;
    const double k2OverP2 = k2OverP / pL;
    const double theta2 = m.cosI * m.cosI;

    // Each K value is the mean quantity plus its J2 ripple, which runs at twice the argument of
    // latitude.
    const double rK =
        r * (1 - 1.5 * k2OverP2 * betaL * (3 * theta2 - 1)) + 0.5 * k2OverP * (1 - theta2) * cos2u;
    const double uK = argumentOfLatitude - 0.25 * k2OverP2 * (7 * theta2 - 1) * sin2u;
    const double nodeK = node + 1.5 * k2OverP2 * m.cosI * sin2u;
    const double inclinationK = m.inclination + 1.5 * k2OverP2 * m.cosI * m.sinI * cos2u;
    const double rDotK = rDot - n * k2OverP * (1 - theta2) * sin2u;
    const double rfDotK = rfDot + n * k2OverP * ((1 - theta2) * cos2u + 1.5 * (3 * theta2 - 1));
    // A radius of 1 is the equatorial radius, so the test treats the Earth as a sphere of that
    // size.
    if (rK < 1) {
        return tulma::fail(failure(OrbitErrorKind::Decayed,
                                   "the satellite is below the Earth's surface (it has decayed) "
                                   "at " +
                                       std::to_string(t) + " minutes from the epoch"));
    }

    // The orientation vectors of the osculating orbit.
    const double sinUk = std::sin(uK), cosUk = std::cos(uK);
    const double sinIk = std::sin(inclinationK), cosIk = std::cos(inclinationK);
    const double sinNodeK = std::sin(nodeK), cosNodeK = std::cos(nodeK);
    const Vector3 mVector{-sinNodeK * cosIk, cosNodeK * cosIk, sinIk};
    const Vector3 nVector{cosNodeK, sinNodeK, 0};
    // uVector points from the Earth's centre to the satellite and vVector is perpendicular to it
    // in the orbit plane, in the direction of motion. The velocity is therefore the radial speed
    // along one plus the transverse speed along the other.
    const Vector3 uVector = sinUk * mVector + cosUk * nVector;
    const Vector3 vVector = cosUk * mVector - sinUk * nVector;

    // One earth radius a minute is 6378.135 / 60, about 106.3 km/s.
    constexpr double kKmPerSPerErPerMin = Wgs72::kRadiusKm / 60;
    return StateVector{(rK * Wgs72::kRadiusKm) * uVector,
                       kKmPerSPerErPerMin * (rDotK * uVector + rfDotK * vVector)};
}

} // namespace orbit
