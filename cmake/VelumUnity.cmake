# Targets that build as unity builds under VELUM_UNITY (checked to compile and pass that way).
# A target joins once its sources keep their file-local names apart; one whose sources clash
# stays out (or renames the clashing names).
set(VELUM_UNITY_TARGETS
)
