# The fast paths of the engine against the rules they stand for: the
# evolvent's image, the method's reuse of built points and its state-file
# formatter. Each compares bit for bit (or byte for byte) with a literal
# version written in the test. The benchmarks themselves live in bench/.
pelvaro_unit_test(performance_evolvent_test)
pelvaro_unit_test(performance_method_test)
