# The Audio Unit editor command hosts the effect and the view in this process: their code is linked
# in whole, so that the host, the effect and the view share one Component Manager, one listener
# service and one toolbox (the bundle orbivox_au keeps private copies of its own).
target_sources(orbivox_host PRIVATE au_view_session.cpp)
target_link_libraries(orbivox_host PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,au_effect>" au_host)
