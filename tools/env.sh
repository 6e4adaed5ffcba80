# Sourced by the scripts: settings OpenMPI needs on small or shared machines.
# Ranks may outnumber cores, waiting ranks yield the core, only the local
# transports are used; root may launch jobs (as in CI containers).
export OMPI_MCA_rmaps_base_oversubscribe=1
export OMPI_MCA_mpi_yield_when_idle=1
export OMPI_MCA_hwloc_base_binding_policy=none
export OMPI_MCA_btl=self,vader
if [ "$(id -u)" -eq 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
