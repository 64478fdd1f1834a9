one
twostill two
three
