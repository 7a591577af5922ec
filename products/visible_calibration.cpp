#include "products/visible_calibration.h"

namespace products {

double albedoPercent(const VisibleBand& band, double count) {
    return count < band.knee ? band.lowSlope * count + band.lowIntercept
                             : band.highSlope * count + band.highIntercept;
}

} // namespace products
