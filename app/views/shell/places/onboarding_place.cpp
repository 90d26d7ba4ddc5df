// Place of the sign-in screen.
#include "views/shell/places.h"
#include "views/signin/onboarding_view.h"

namespace varnel::app::views::places {

QWidget* makeOnboarding(model::SessionModel& model, QWidget* parent) {
  return new signin::OnboardingView(model, parent);
}

}  // namespace varnel::app::views::places
