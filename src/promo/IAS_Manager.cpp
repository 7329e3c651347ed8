#include "promo/IAS_Manager.h"

namespace pc {

void IAS_Manager::Awake() {
  Instance = this;
}

void IAS_Manager::ResetMainBanners() {}

}  // namespace pc
